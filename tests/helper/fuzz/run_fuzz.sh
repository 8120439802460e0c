#!/usr/bin/env bash
# Runs one of the helper's fuzz targets for a fixed time; the photo-reading
# targets are seeded with the small files of the shared test data (read where they lie, never copied into the
# repository). Fails when the fuzzer finds a crash, a leak, a time-out or
# undefined behaviour (the input that did it is kept in ARTIFACTS), and when
# it executed next to nothing.
#
# usage: run_fuzz.sh FUZZER SECONDS [CORPUS] [ARTIFACTS] [SEEDS]
#   CORPUS     where new inputs are kept between runs (default: a scratch folder)
#   ARTIFACTS  where a failing input is written (default: the current folder)
#   SEEDS      photos (default): the test photos, each after its kind byte;
#              none: the fuzzer starts from nothing (inputs that are not photos)
# BRINVALE_TESTDATA: the shared test photos (default: ../shared/testdata beside the repository).
set -euo pipefail

fuzzer="$1"
seconds="$2"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
testdata="${BRINVALE_TESTDATA:-$root/../shared/testdata}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
corpus="${3:-$scratch/corpus}"
artifacts="${4:-$PWD}"
seeding="${5:-photos}"
mkdir -p "$corpus" "$artifacts" "$scratch/seeds"

# An input is a kind byte (0 JPEG, 1 HEIC, 2 camera RAW, 3 other raster)
# followed by the file; each test file is a seed of the kind its name gives.
seeds=0
while IFS= read -r -d '' file; do
    case "${file,,}" in
    *.jpg | *.jpeg) kind='\000' ;;
    *.heic | *.heif) kind='\001' ;;
    *.cr2 | *.cr3 | *.nef | *.arw | *.dng | *.raf | *.rw2 | *.orf) kind='\002' ;;
    *.png | *.tif | *.tiff | *.webp | *.bmp) kind='\003' ;;
    *) continue ;;
    esac
    { printf "$kind"; cat "$file"; } >"$scratch/seeds/$(basename "$file")"
    seeds=$((seeds + 1))
done < <(if [[ "$seeding" == photos ]]; then find "$testdata" -type f -size -1024k -print0; fi)
if ((seeds == 0)) && [[ "$seeding" == photos ]]; then
    echo "run_fuzz.sh: no seed files under $testdata" >&2
    exit 1
fi

log="$scratch/fuzz.log"
# The whole output goes to the log; its progress and findings are shown.
set +e
ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}" \
    "$fuzzer" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$corpus" "$scratch/seeds" 2>&1 | tee "$log" |
    grep --line-buffered -E '^#[0-9]+[[:space:]]+(INITED|DONE|pulse)|^==[0-9]+==|^SUMMARY|^stat::|artifact'
status=${PIPESTATUS[0]}
set -e
if ((status != 0)); then
    tail -n 60 "$log" >&2
    echo "run_fuzz.sh: the fuzzer failed (status $status); the input is in $artifacts" >&2
    exit 1
fi
executed="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
echo "run_fuzz.sh: $executed inputs in ${seconds} s from $seeds seeds"
if ((${executed:-0} < 100)); then
    echo "run_fuzz.sh: too few inputs executed" >&2
    exit 1
fi
