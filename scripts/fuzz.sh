#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/) with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/ (or $LEXORIA_FUZZ_BUILD_DIR)
# and runs each for a while on its corpus:
#   bash scripts/fuzz.sh                    every target, 60 s each
#   bash scripts/fuzz.sh -t 3600 filter     one target for an hour
#   bash scripts/fuzz.sh --build            build only
# Targets run side by side, as many at once as this process may use
# processors (taskset limits them; LEXORIA_FUZZ_JOBS overrides). The seeds
# are fuzz/corpus/NAME/ (kept in the repository) and, for some targets,
# files of tests/data and resources/tables; what a run adds goes to
# build-fuzz/corpus/NAME/. An input that breaks a property or trips a
# sanitizer is left in build-fuzz/artifacts/NAME/ and the run ends non-zero;
# `build-fuzz/fuzz/fuzz_NAME FILE` replays it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${LEXORIA_FUZZ_BUILD_DIR:-$here/build-fuzz}
seconds=60
build_only=0
targets=()
while [ $# -gt 0 ]; do
    case $1 in
    -t | --seconds) seconds=$2; shift 2 ;;
    --build) build_only=1; shift ;;
    -h | --help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "fuzz.sh: unknown option '$1'" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
    esac
done
all=(tablefile decode filter faithful settings cmdline mailto pane)
for t in "${targets[@]}"; do
    [ -f "$here/fuzz/fuzz_$t.cpp" ] || { echo "fuzz.sh: no target '$t' (${all[*]})" >&2; exit 2; }
done
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

bash "$here/scripts/install-deps.sh"
fuzz_packages=(clang-14 libclang-rt-14-dev libfuzzer-14-dev)
missing=()
for p in "${fuzz_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    echo "Installing: ${missing[*]}" >&2
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
        --no-install-recommends "${missing[@]}"
fi

jobs=${LEXORIA_FUZZ_JOBS:-$(nproc)}
flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined"
flags+=" -fno-omit-frame-pointer -gline-tables-only"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_COMPILER=clang++-14 \
    -DLEXORIA_BUILD_FUZZ=ON -DLEXORIA_BUILD_TESTS=OFF -DLEXORIA_BUILD_BENCH=OFF \
    "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" \
    "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined" \
    "-DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
cmake --build "$build" --target fuzz -j "${LEXORIA_JOBS:-$jobs}"
[ "$build_only" = 0 ] || exit 0

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
# Targets that write files (the filter's, the settings') run several times
# faster where a file's sync costs nothing.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi
# A target stopped at its time limit leaves its temporary folder behind:
# every run's go into one folder of this run's, removed at the end.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/lexoria-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch
# Extra seeds beside fuzz/corpus/NAME.
extra_seeds() {
    case $1 in
    tablefile) echo "$here/resources/tables" ;;
    decode | filter) echo "$here/tests/data/document $here/tests/data/cli" ;;
    esac
}
run_one() {
    local t=$1 corpus=$build/corpus/$1 artifacts=$build/artifacts/$1
    mkdir -p "$corpus" "$artifacts"
    # shellcheck disable=SC2046
    "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
        -max_len=8192 -print_final_stats=1 -artifact_prefix="$artifacts/" \
        "$corpus" "$here/fuzz/corpus/$t" $(extra_seeds "$t") >"$build/logs/$t.log" 2>&1
}
mkdir -p "$build/logs"
declare -A pids=()
failed=()
finish_one() {
    local t=$1
    if wait "${pids[$t]}"; then status=ok; else status=FAILED; failed+=("$t"); fi
    unset "pids[$t]"
    local runs rate
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$t.log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$build/logs/$t.log" | tail -1)
    printf 'fuzz %-10s %-6s %10s inputs %8s/s  (%s)\n' "$t" "$status" "${runs:-?}" "${rate:-?}" \
        "$build/logs/$t.log"
}
for t in "${targets[@]}"; do
    while [ ${#pids[@]} -ge "$jobs" ]; do
        wait -n || true
        for r in "${!pids[@]}"; do
            kill -0 "${pids[$r]}" 2>/dev/null || finish_one "$r"
        done
    done
    run_one "$t" &
    pids[$t]=$!
done
for r in "${!pids[@]}"; do finish_one "$r"; done
if [ ${#failed[@]} -gt 0 ]; then
    for t in "${failed[@]}"; do
        echo "---- fuzz_$t:" >&2
        grep -E 'property failed|ERROR: |SUMMARY|runtime error|Test unit written' \
            "$build/logs/$t.log" | head -20 >&2
        echo "replay: $build/fuzz/fuzz_$t $build/artifacts/$t/<file>" >&2
    done
    exit 1
fi
