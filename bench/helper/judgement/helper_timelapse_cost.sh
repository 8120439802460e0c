#!/usr/bin/env bash
# The helper's cost on one group of many photos against as many ungrouped ones,
# in one run: make_timelapse_set makes a time-lapse of <count> near twins (one
# group) and <count> unrelated photos, both 640 px and 5 s apart; the helper
# analyses each folder from an empty cache, in turn, `rounds` times, and the
# median CPU (user + system) and wall time of each, their ratio and the number of
# groups each run found are printed. A helper whose work in a group grows with the
# square of its size shows it here; one that grows linearly stays near 1.
#
# usage: helper_timelapse_cost.sh <tessaro> <make_timelapse_set> <photo list> <work folder>
#                                 [count (2500)] [rounds (1)]
set -euo pipefail
helper="${1:?usage: $0 <tessaro> <make_timelapse_set> <photo list> <work folder> [count] [rounds]}"
maker="${2:?}"
list="${3:?}"
work="${4:?}"
count="${5:-2500}"
rounds="${6:-1}"
mkdir -p "$work"
"$maker" "$list" "$work" "$count"
measure() { # folder round
    rm -rf "$work/out" "$work/cache"
    /usr/bin/time -f "%U %S %e" -o "$work/$1.$2" "$helper" group "$work/$1" --output "$work/out" \
        --cache-root "$work/cache" --max-time-gap-min 10 --thumbnail-workers 1 \
        --progress-format jsonl >/dev/null 2>&1
    python3 -c 'import json,sys; a=json.load(open(sys.argv[1])); print(len(a["groups"]), max([len(g["photos"]) for g in a["groups"]] or [0]))' \
        "$work/out/analysis.json" >"$work/$1.groups"
}
for ((r = 0; r < rounds; ++r)); do
    measure timelapse "$r"
    measure unrelated "$r"
done
median() { # folder column
    for f in "$work/$1".[0-9]*; do awk -v c="$2" '{ if (c == 0) print $1 + $2; else print $3 }' "$f"; done |
        sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
tlCpu="$(median timelapse 0)" unCpu="$(median unrelated 0)"
tlWall="$(median timelapse 1)" unWall="$(median unrelated 1)"
read -r tlGroups tlLargest <"$work/timelapse.groups"
read -r unGroups unLargest <"$work/unrelated.groups"
echo "$count photos each, median of $rounds runs, empty cache"
echo "time-lapse: $tlGroups groups (largest $tlLargest photos); unrelated: $unGroups groups (largest $unLargest photos)"
awk -v tc="$tlCpu" -v uc="$unCpu" -v tw="$tlWall" -v uw="$unWall" 'BEGIN {
    printf "CPU: time-lapse %.1f s, unrelated %.1f s, ratio %.2f\n", tc, uc, tc / uc
    printf "wall: time-lapse %.1f s, unrelated %.1f s, ratio %.2f\n", tw, uw, tw / uw
}'
