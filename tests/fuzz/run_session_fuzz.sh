#!/usr/bin/env bash
# Runs each fuzz target of the window's session-file readers for a fixed time,
# seeded with the small files in seeds/<target without "fuzz_">/. Fails when a
# fuzzer finds a crash, a leak, a time-out or undefined behaviour (the input
# that did it is kept in ARTIFACTS), and when one executed next to nothing.
#
# usage: run_session_fuzz.sh FUZZ_BUILD_FOLDER SECONDS_EACH [ARTIFACTS]
#   FUZZ_BUILD_FOLDER  the folder holding the built targets (build-fuzz/tests/fuzz)
set -euo pipefail

folder="$1"
seconds="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
artifacts="${3:-$PWD}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$artifacts"

for target in fuzz_analysisdocument fuzz_rendermanifest fuzz_reviewstate; do
    corpus="$scratch/$target"
    mkdir -p "$corpus"
    log="$scratch/$target.log"
    set +e
    ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}" \
        "$folder/$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$artifacts/$target-" "$corpus" \
        "$here/seeds/${target#fuzz_}" >"$log" 2>&1
    status=$?
    set -e
    if ((status != 0)); then
        tail -n 60 "$log" >&2
        echo "run_session_fuzz.sh: $target failed (status $status); the input is in $artifacts" >&2
        exit 1
    fi
    executed="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    echo "run_session_fuzz.sh: $target: $executed inputs in $seconds s"
    if ((${executed:-0} < 100)); then
        echo "run_session_fuzz.sh: $target executed too few inputs" >&2
        exit 1
    fi
done
