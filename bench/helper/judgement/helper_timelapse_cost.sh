#!/usr/bin/env bash
# The helper's cost on one group of many photos against as many ungrouped ones,
# in one run: make_timelapse_set makes a time-lapse of <count> near twins (one
# group) and <count> unrelated photos, both 640 px and 5 s apart; the helper
# analyses each folder from an empty cache, in turn, `rounds` times. Printed: the
# median CPU (user + system) and wall time of each whole run and their ratios,
# the same for the helper's work on the groups (from its first progress line of
# the grouping stage to its end: grouping, recommending, writing the analysis),
# and the number of groups each found. CPU times hold on a busy machine, wall
# times do not. A helper whose work in a group grows with the square of its
# size shows it here; one that grows linearly stays near the unrelated photos.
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
# Runs the helper on one folder; prints "cpu wall groupCpu groupWall groups largest".
measure() { # folder
    rm -rf "$work/out" "$work/cache"
    python3 - "$helper" "$work/$1" "$work/out" "$work/cache" <<'EOF'
import json, os, subprocess, sys, time

helper, folder, out, cache = sys.argv[1:5]
def cpu(pid):  # user + system seconds of a running process
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
start = time.time()
process = subprocess.Popen([helper, "group", folder, "--output", out, "--cache-root", cache,
                            "--max-time-gap-min", "10", "--thumbnail-workers", "1",
                            "--progress-format", "jsonl"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
grouping = None
for line in process.stdout:
    if grouping is None and b'"stage":"cluster"' in line:
        grouping = (cpu(process.pid), time.time())
_, status, usage = os.wait4(process.pid, 0)
end = time.time()
total = usage.ru_utime + usage.ru_stime
if status != 0 or grouping is None:
    sys.exit(f"the helper failed on {folder}")
groups = json.load(open(os.path.join(out, "analysis.json")))["groups"]
print(f"{total:.2f} {end - start:.2f} {total - grouping[0]:.2f} {end - grouping[1]:.2f} "
      f"{len(groups)} {max([len(g['photos']) for g in groups] or [0])}")
EOF
}
for ((r = 0; r < rounds; ++r)); do
    measure timelapse >"$work/timelapse.$r"
    measure unrelated >"$work/unrelated.$r"
done
median() { # folder column
    for f in "$work/$1".[0-9]*; do awk -v c="$2" '{ print $c }' "$f"; done |
        sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
read -r _ _ _ _ tlGroups tlLargest <"$work/timelapse.0"
read -r _ _ _ _ unGroups unLargest <"$work/unrelated.0"
echo "$count photos each, median of $rounds runs, empty cache"
echo "time-lapse: $tlGroups groups (largest $tlLargest photos); unrelated: $unGroups groups (largest $unLargest photos)"
awk -v tc="$(median timelapse 1)" -v uc="$(median unrelated 1)" \
    -v tw="$(median timelapse 2)" -v uw="$(median unrelated 2)" \
    -v tgc="$(median timelapse 3)" -v ugc="$(median unrelated 3)" \
    -v tgw="$(median timelapse 4)" -v ugw="$(median unrelated 4)" 'BEGIN {
    printf "whole run, CPU: time-lapse %.1f s, unrelated %.1f s, ratio %.2f\n", tc, uc, tc / uc
    printf "whole run, wall: time-lapse %.1f s, unrelated %.1f s, ratio %.2f\n", tw, uw, tw / uw
    printf "grouping stage to the end, CPU: time-lapse %.1f s, unrelated %.1f s\n", tgc, ugc
    printf "grouping stage to the end, wall: time-lapse %.1f s, unrelated %.1f s\n", tgw, ugw
}'
