#!/usr/bin/env bash
# Configures and builds Lexoria into build/ (or $LEXORIA_BUILD_DIR), with
# $LEXORIA_JOBS parallel jobs (default: one a processor).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${LEXORIA_BUILD_DIR:-$here/build}
bash "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${LEXORIA_JOBS:-$(nproc)}"
