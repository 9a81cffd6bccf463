#!/usr/bin/env bash
# Builds Lexoria and runs every test. GUI tests run on Qt's offscreen platform
# by default; LEXORIA_TEST_XVFB=1 runs the whole suite under Xvfb instead, each
# test program on an X server of its own (tests/support/ondisplay.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${LEXORIA_BUILD_DIR:-$here/build}
bash "$here/scripts/build.sh"
cd "$build"
if [ "${LEXORIA_TEST_XVFB:-0}" = 1 ]; then
    export LEXORIA_TEST_XVFB QT_QPA_PLATFORM=xcb
    unset DISPLAY
fi
exec ctest --output-on-failure -j "${LEXORIA_JOBS:-$(nproc)}"
