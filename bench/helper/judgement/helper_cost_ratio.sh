#!/usr/bin/env bash
# The cost per photo of one helper against another's on the same folder, in one
# run: each helper analyses the folder from an empty cache, in turn, `rounds`
# times; the median CPU time (user + system) and wall time per photo of each, and
# their ratios, are printed.
#
# usage: helper_cost_ratio.sh <reference tessaro> <tessaro> <photo folder> [rounds]
set -euo pipefail
reference="${1:?usage: $0 <reference tessaro> <tessaro> <photo folder> [rounds]}"
candidate="${2:?}"
folder="${3:?}"
rounds="${4:-3}"
photos="$(find "$folder" -maxdepth 1 -iname '*.jpg' | wc -l)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
measure() { # helper label round
    rm -rf "$work/out" "$work/cache"
    /usr/bin/time -f "%U %S %e" -o "$work/$2.$3" "$1" group "$folder" --output "$work/out" \
        --cache-root "$work/cache" --max-time-gap-min 10 --thumbnail-workers 1 \
        --progress-format jsonl >/dev/null 2>&1
}
for ((r = 0; r < rounds; ++r)); do
    measure "$reference" reference "$r"
    measure "$candidate" candidate "$r"
done
median() { # label column
    for f in "$work/$1".*; do awk -v c="$2" '{ if (c == 0) print $1 + $2; else print $3 }' "$f"; done |
        sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
refCpu="$(median reference 0)" candCpu="$(median candidate 0)"
refWall="$(median reference 1)" candWall="$(median candidate 1)"
echo "$photos photos, median of $rounds runs each, empty cache"
awk -v p="$photos" -v rc="$refCpu" -v cc="$candCpu" -v rw="$refWall" -v cw="$candWall" 'BEGIN {
    printf "CPU per photo: reference %.1f ms, candidate %.1f ms, ratio %.3f\n", 1000 * rc / p, 1000 * cc / p, cc / rc
    printf "wall per photo: reference %.1f ms, candidate %.1f ms, ratio %.3f\n", 1000 * rw / p, 1000 * cw / p, cw / rw
}'
