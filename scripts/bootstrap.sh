#!/usr/bin/env bash
# Installs what Brinvale needs on Debian 12, builds it, then either starts the
# application (`run`) or runs every test (`test`). Safe to run again: packages
# already present are not fetched, and the build is incremental.
set -euo pipefail

mode="${1:-run}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Two builds that never touch each other's flags, so either command stays
# incremental after the other: the application in build/ (installed into
# build/install) and the tests and benchmarks in build-test/.
app_build="${BRINVALE_BUILD_DIR:-$root/build}"
test_build="$app_build-test"
prefix="$app_build/install"

packages=(
    cmake ninja-build g++ pkg-config git
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-tools-dev qt6-tools-dev-tools
    qt6-l10n-tools qt6-image-formats-plugins qt6-translations-l10n libgl-dev
    libexiv2-dev libheif-dev libraw-dev libjpeg62-turbo-dev libssl-dev libbenchmark-dev
    python3 clang-format fonts-dejavu-core fonts-noto-cjk
    libdlib-dev libdlib-data libblas-dev liblapack-dev
    # The fuzz target of the helper's photo reading: clang with libFuzzer and
    # the sanitizers' runtimes, and llvm-symbolizer for readable reports.
    clang libclang-rt-14-dev llvm-14
    # The culling benchmark: its shoot is made with ImageMagick, libjpeg-turbo's
    # tools and exiftool, and the window is driven under Xvfb with openbox,
    # keys sent through XTest.
    libimage-exiftool-perl imagemagick libjpeg-turbo-progs xvfb openbox xdotool libxtst6
    # The helper's benchmark: its 24-megapixel shoot is made from the camera
    # photographs of lomiri-wallpapers-16.04, and its references run
    # heif-convert and heif-enc, and exiv2.
    lomiri-wallpapers-16.04 libheif-examples exiv2
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The application keeps its debug symbols for crash reports and builds nothing
# else. The test build drops them: ninety test programs, each linked statically
# with symbols, fill a small build machine's disk (about 5.5 GB, against well
# under 1 GB without).
build="$app_build"
flags=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g -DNDEBUG"
    -DBRINVALE_BUILD_TESTS=OFF -DBRINVALE_BUILD_BENCH=OFF)
werror=()
if [[ "$mode" == test ]]; then
    build="$test_build"
    flags=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG"
        -DBRINVALE_BUILD_TESTS=ON -DBRINVALE_BUILD_BENCH=ON)
    # Folders include only downwards; a violation fails the run before anything is built.
    python3 "$root/scripts/check_layering.py" "$root"
    # Every tracked C++ file is as clang-format (the root .clang-format) would write it.
    if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        (cd "$root" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror)
    fi
    # A compiler warning fails the test build.
    werror=(-DBRINVALE_WARNINGS_AS_ERRORS=ON)
fi

jobs="${BRINVALE_JOBS:-$(nproc)}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_INSTALL_PREFIX="$prefix" "${flags[@]}" "${werror[@]}" >/dev/null
# Automoc's stamps can miss a Q_OBJECT header that a re-glob just added to a
# target; when the headers are not the ones of this build's last run, dropping
# the stamps makes every moc step look again (it only rewrites what changed).
# Left alone otherwise, so a build with nothing new runs no moc step at all.
headers="$(find "$root/TessaroApp" "$root/tests" "$root/bench" -name '*.h' | LC_ALL=C sort)"
if [[ "$headers" != "$(cat "$build/moc-headers.txt" 2>/dev/null)" ]]; then
    find "$build" -path '*_autogen/timestamp' -delete
    printf '%s\n' "$headers" >"$build/moc-headers.txt"
fi
cmake --build "$build" --parallel "$jobs"

case "$mode" in
test)
    export QT_QPA_PLATFORM=offscreen
    ctest --test-dir "$build" --output-on-failure --parallel "$jobs"
    # The helper's photo reading under libFuzzer, AddressSanitizer and
    # UndefinedBehaviorSanitizer, in a clang build of its own (every file of
    # it instrumented), for a short fixed time: a crash fails the run. The
    # README says how to run it longer.
    fuzz_build="$app_build-fuzz"
    sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
    cmake -S "$root" -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_CXX_FLAGS="$sanitizers -fsanitize=fuzzer-no-link -fno-omit-frame-pointer" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DBRINVALE_WARNINGS_AS_ERRORS=OFF \
        -DBRINVALE_BUILD_TESTS=ON -DBRINVALE_BUILD_BENCH=OFF -DBRINVALE_BUILD_FUZZ=ON >/dev/null
    cmake --build "$fuzz_build" --target fuzz_photoreader fuzz_headerprobe fuzz_photorecordcache \
        fuzz_outputfolder --parallel "$jobs"
    bash "$root/tests/helper/fuzz/run_fuzz.sh" "$fuzz_build/tests/helper/fuzz/fuzz_photoreader" \
        "${BRINVALE_FUZZ_SECONDS:-45}" "" "$fuzz_build/fuzz-artifacts"
    # What the fuzzer once found, kept as a test under the same sanitizers: a
    # HEIC colour box that libheif refuses must not leak its profile. (The
    # test's other cases encode with x265, which leaks on its own.)
    cmake --build "$fuzz_build" --target tst_heifimagedecoder --parallel "$jobs"
    ASAN_OPTIONS=detect_leaks=1 QT_QPA_PLATFORM=offscreen \
        "$fuzz_build/tests/imaging/tst_heifimagedecoder" colourBoxNamesTheColourSpace
    # The header check, the cache and the output folder's files, 15 s each.
    for target in fuzz_headerprobe:photos fuzz_photorecordcache:none fuzz_outputfolder:none; do
        bash "$root/tests/helper/fuzz/run_fuzz.sh" "$fuzz_build/tests/helper/fuzz/${target%%:*}" \
            "${BRINVALE_FUZZ_SHORT_SECONDS:-15}" "" "$fuzz_build/fuzz-artifacts" "${target##*:}"
    done
    # The window's readers of a session's files (analysis, render manifest,
    # review state) the same way, 15 seconds each.
    cmake --build "$fuzz_build" --target fuzz_analysisdocument fuzz_rendermanifest \
        fuzz_reviewstate --parallel "$jobs"
    bash "$root/tests/fuzz/run_session_fuzz.sh" "$fuzz_build/tests/fuzz" \
        "${BRINVALE_SESSION_FUZZ_SECONDS:-15}" "$fuzz_build/fuzz-artifacts"
    ;;
run)
    cmake --install "$build" >/dev/null
    exec "$prefix/bin/brinvale"
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
