#!/usr/bin/env bash
# Builds Lexoria and runs every test. GUI tests run on Qt's offscreen platform
# by default; LEXORIA_TEST_XVFB=1 runs the whole suite under Xvfb instead.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${LEXORIA_BUILD_DIR:-$here/build}
bash "$here/scripts/build.sh"
cd "$build"
if [ "${LEXORIA_TEST_XVFB:-0}" = 1 ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb \
        ctest --output-on-failure -j "${LEXORIA_JOBS:-$(nproc)}"
fi
exec ctest --output-on-failure -j "${LEXORIA_JOBS:-$(nproc)}"
