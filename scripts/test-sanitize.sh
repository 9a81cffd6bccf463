#!/usr/bin/env bash
# Builds Lexoria with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-sanitize/ (or $LEXORIA_BUILD_DIR) and runs every test there. Any
# sanitizer report fails the test that raised it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${LEXORIA_BUILD_DIR:-$here/build-sanitize}
jobs=${LEXORIA_JOBS:-$(nproc)}
bash "$here/scripts/install-deps.sh"
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DLEXORIA_BUILD_BENCH=OFF -DLEXORIA_FILTER_STATIC_RUNTIME=OFF \
    -DLEXORIA_WEB_PAGE_TESTS=OFF \
    "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" \
    >/dev/null
cmake --build "$build" -j "$jobs"
# Only the build (scripts/random-session.sh runs one program of it).
[ "${LEXORIA_SANITIZE_BUILD_ONLY:-0}" = 1 ] && exit 0
cd "$build"
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec ctest --output-on-failure -j "$jobs"
