#!/usr/bin/env bash
# Culling through the real window: the installed application on a shoot of 177
# camera-like 24 MP JPEGs (8-12 MB each: real photographs upscaled, with
# sensor-like grain; see culling_shoot.py), the Right key every
# 100 ms, 176 keys a run, the window at its default size. A grabber reads the
# colour stamped at each photo's centre off the screen and counts the keys whose
# photo was on screen before the next key, and the longest one photo stayed on
# screen while keys arrived.
#
# usage: bench/review/culling_through_window.sh BUILD_DIR [RUNS] [SHOOT]
#
# BUILD_DIR is a build whose install prefix is BUILD_DIR/install (or the prefix
# itself): build and install it first, in Release, e.g.
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
#     -DCMAKE_INSTALL_PREFIX=$PWD/build-release/install && \
#   cmake --build build-release && cmake --install build-release
# It builds nothing itself. RUNS (3) runs are made of each of: inspector hidden
# and shown, on the machine as it is ("idle") and with one busy loop per core the
# script may use beside it (`nproc`: run it under `taskset -c ...` to measure on
# some cores only);
# the table gives each one's median, and the load average (1 min) before each
# run. The shoot, the helper's analysis of it and the runs' homes live under
# $CULLING_WORK (/tmp/brinvale-culling); the shoot is made once. SHOOT is
# "camera" (the default: the JPEGs above) or "mixed": 177 photos of which one in
# five is a portrait with real faces and one in five a camera RAW file shown by
# its embedded preview, the rest as above (culling_shoot.py make-mixed).
# CULLING_KEYS (176) sets the keys of a run, the shoot holding one photo more; a
# shoot whose files changed since its analysis is analysed again.
# CULLING_CASES picks the cases to run, as inspector:machine words among
# hidden/shown and idle/busy (default: all four). SHOOT "dcf" is the camera
# shoot with the 160 x 120 EXIF thumbnail every camera's JPEG carries (the DCF
# rule; culling_shoot.py make-dcf). CULLING_THUMBNAILS=no opens the analysis
# without the helper's thumbnails (the window as it is before the helper made
# them). CULLING_HELPER_PHOTOS=N (0) makes once a folder of N copies of the
# shoot's photos, and runs the installed helper on it, with the arguments the
# window starts it with and a fresh output and cache, from 2 s before the
# window opens to the end of each run: the helper analysing beside the window
# on the same cores, as when culling starts before the analysis ended. The table gives, besides the
# share, the photos never on screen and the longest run of them in a row. The display is
# $DISPLAY (:66 when unset); when no X server answers there, one is started
# (Xvfb 1600x1000, with openbox) and stopped at the end.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:?usage: $0 BUILD_DIR [RUNS]}"
runs="${2:-3}"
prefix="$build/install"
[[ -x "$prefix/bin/brinvale" ]] || prefix="$build"
app="$prefix/bin/brinvale"
helper="$prefix/libexec/brinvale/tessaro/tessaro"
[[ -x "$app" && -x "$helper" ]] || { echo "no installed brinvale under $build" >&2; exit 1; }

work="${CULLING_WORK:-/tmp/brinvale-culling}"
kind="${3:-camera}"
case "$kind" in
camera) make=make ;;
mixed) make=make-mixed ;;
dcf) make=make-dcf ;;
*) echo "SHOOT is camera, mixed or dcf" >&2; exit 1 ;;
esac
shoot="$work/$kind-shoot"
output="$work/$kind-analysis"
cases="${CULLING_CASES:-hidden:idle hidden:busy shown:idle shown:busy}"
export DISPLAY="${DISPLAY:-:66}"
keys="${CULLING_KEYS:-176}"
with_thumbnails="${CULLING_THUMBNAILS:-yes}"
helper_photos="${CULLING_HELPER_PHOTOS:-0}"
# One busy loop per core the script may use, and as many thumbnail workers for the helper
# beside the window: `nproc` honours the affinity, so `taskset -c 5-7 ...` measures on 3 cores
# with 3 loops, and an 8-core machine keeps its 8.
cores="$(nproc)"

started=() # processes this script started and stops
stop_started() {
    local pid
    for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
    started=()
}
trap stop_started EXIT

# The display and the grabber stand for the screen and the user's hand: they run a few
# nice steps ahead of everything else where the system allows it, so that a loaded
# machine delays the window, which is measured, rather than the keys and the samples.
ahead=""
if nice -n -5 true 2>/dev/null; then ahead="nice -n -5"; fi

if ! xdpyinfo >/dev/null 2>&1; then
    $ahead Xvfb "$DISPLAY" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
    started+=($!)
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    HOME="$work/wm-home" openbox >/dev/null 2>&1 &
    started+=($!)
    sleep 1
fi
x_server=("${started[@]}")

echo "Making the shoot in $shoot (once)..." >&2
shoot_line="$(/usr/bin/python3 "$here/culling_shoot.py" "$make" "$shoot" $((keys + 1)))"
echo "$shoot_line" >&2
# A shoot grown for more keys since its analysis would leave the window with the old
# photos only, so the analysis is kept only while it was made of this very listing.
listing="$(cd "$shoot" && ls -l --time-style=+%s | sha256sum | cut -d' ' -f1)"
if [[ ! -f "$output/analysis.json" || "$(cat "$output/.made-of" 2>/dev/null)" != "$listing" ]]; then
    echo "Analysing it with the helper..." >&2
    rm -rf "$output"
    mkdir -p "$output" "$work/helper-cache"
    "$helper" group "$shoot" --output "$output" --cache-root "$work/helper-cache" \
        --max-time-gap-min 5 --thumbnail-workers 4 --progress-format jsonl >/dev/null
    echo "$listing" >"$output/.made-of"
fi

# The analysis as the window opens it: without the helper's thumbnails when asked.
opened="$output"
if [[ "$with_thumbnails" == no ]]; then
    opened="$output-without-thumbnails"
    rm -rf "$opened"
    cp -r "$output" "$opened"
    rm -rf "$opened/thumbnails"
fi

# The folder the helper analyses beside the window: copies of the shoot's photos, in turn.
beside=""
if ((helper_photos > 0)); then
    beside="$work/helper-folder-$helper_photos"
    if [[ ! -f "$beside.done" ]]; then
        rm -rf "$beside"
        mkdir -p "$beside"
        mapfile -t photos < <(cd "$shoot" && ls)
        for i in $(seq 0 $((helper_photos - 1))); do
            name="${photos[$((i % ${#photos[@]}))]}"
            cp "$shoot/$name" "$beside/$(printf 'IMG_%05d' "$i").${name##*.}"
        done
        touch "$beside.done"
    fi
fi

# One run: prints the grabber's JSON line with the load before it.
run_once() {
    local inspector="$1" busy="$2" home="$work/home" pid loops=() analysing=
    rm -rf "$home"
    mkdir -p "$home/.config/Brinvale" "$home/run"
    chmod 700 "$home/run"
    cat >"$home/.config/Brinvale/Brinvale.conf" <<EOF
[General]
observabilityDisclosureCompleted=true

[MainWindow]
TessaroInspectorVisible=$inspector
EOF
    if [[ "$busy" == yes ]]; then
        for _ in $(seq "$cores"); do
            sh -c 'while :; do :; done' &
            loops+=($!)
        done
    fi
    if [[ -n "$beside" ]]; then
        rm -rf "$work/beside-output" "$work/beside-cache"
        mkdir -p "$work/beside-output" "$work/beside-cache"
        "$helper" group "$beside" --output "$work/beside-output" --cache-root "$work/beside-cache" \
            --max-time-gap-min 10 --thumbnail-workers "$cores" --progress-format jsonl >/dev/null 2>&1 &
        analysing=$!
        sleep 2
    fi
    HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/.config" \
        TESSARO_ANALYSIS_JSON="$opened/analysis.json" QT_QPA_PLATFORM=xcb \
        "$app" >"$work/app.log" 2>&1 &
    pid=$!
    local window=""
    for _ in $(seq 300); do
        window="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | tail -1 || true)"
        [[ -n "$window" ]] && break
        sleep 0.1
    done
    [[ -n "$window" ]] && xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
    sleep 3 # the first photo, the inspector and the read-ahead settle
    local load
    load="$(cut -d' ' -f1-3 /proc/loadavg)"
    local result
    result="$($ahead /usr/bin/python3 "$here/culling_grabber.py" "$keys" 100 || echo '{}')"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    local still_analysing=no
    if [[ -n "$analysing" ]]; then
        kill -0 "$analysing" 2>/dev/null && still_analysing=yes
        kill "$analysing" 2>/dev/null || true
        wait "$analysing" 2>/dev/null || true
    fi
    local loop
    for loop in "${loops[@]}"; do kill "$loop" 2>/dev/null || true; done
    for loop in "${loops[@]}"; do wait "$loop" 2>/dev/null || true; done
    echo "{\"inspector\":\"$inspector\",\"busy\":\"$busy\",\"load\":\"$load\",\"helper_analysing\":\"$still_analysing\",\"result\":$result}"
}

results="$work/results.jsonl"
: >"$results"
for inspector in false true; do
    for busy in no yes; do
        word="$([[ $inspector == true ]] && echo shown || echo hidden):$([[ $busy == yes ]] && echo busy || echo idle)"
        [[ " $cases " == *" $word "* ]] || continue
        for run in $(seq "$runs"); do
            line="$(run_once "$inspector" "$busy")"
            echo "$line" >>"$results"
            echo "$line" >&2
        done
    done
done

echo "$shoot_line"
echo "helper's thumbnails: $with_thumbnails; helper analysing beside the window: ${beside:-no}" \
    "($helper_photos photos); cores: $cores ($(taskset -pc $$ | sed 's/.*: //'))"
/usr/bin/python3 - "$results" "$cores" <<'EOF'
import json, statistics, sys
rows = [json.loads(line) for line in open(sys.argv[1])]
print("%-10s %-14s %10s %14s %12s %14s %12s %13s %8s  %s" % (
    "inspector", "machine", "shown %", "longest hold", "never shown", "never in a row",
    "keys behind", "longest gap", "runs", "load (1/5/15 min) per run"))
for inspector in ("false", "true"):
    for busy in ("no", "yes"):
        chosen = [r for r in rows if r["inspector"] == inspector and r["busy"] == busy]
        ok = [r["result"] for r in chosen if "share" in r["result"]]
        if not ok:
            continue
        print("%-10s %-14s %10.1f %11d ms %12d %14s %12s %10d ms %8s  %s" % (
            "shown" if inspector == "true" else "hidden",
            "%s busy loops" % sys.argv[2] if busy == "yes" else "as it is",
            statistics.median(r["share"] for r in ok),
            statistics.median(r["longest_hold_ms"] for r in ok),
            statistics.median(r["never_shown"] for r in ok),
            "%d (max %d)" % (statistics.median(r.get("longest_never_shown_run", 0) for r in ok),
                             max(r.get("longest_never_shown_run", 0) for r in ok)),
            "%d (max %d)" % (statistics.median(r.get("most_keys_behind", 0) for r in ok),
                             max(r.get("most_keys_behind", 0) for r in ok)),
            statistics.median(r["longest_key_gap_ms"] for r in ok),
            "%d/%d" % (len(ok), len(chosen)),
            "; ".join(r["load"] for r in chosen)))
print("(shown %: median share of keys whose photo was on screen before the next key; "
      "longest hold: median of each run's longest time one photo stayed on screen "
      "while keys arrived; never shown: median of each run's photos never on screen; never in "
      "a row: median and largest of each run's longest run of them; keys behind: median and "
      "largest of each run's most keys the photo on screen was behind the keys sent (1 while "
      "a photo is on its way; the header counts the keys as the window takes them, at most "
      "as many); longest gap: median of each run's longest time between two keys "
      "the grabber sent, 100 ms when it kept time, a share of any hold on a loaded machine; "
      "all runs: " +
      ", ".join("%s/%s/%s" % (r["result"].get("share"), r["result"].get("longest_hold_ms"),
                               r["result"].get("never_shown"))
                for r in rows) + ")")
EOF
