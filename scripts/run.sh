#!/usr/bin/env bash
# Builds Lexoria and starts it, passing on any arguments.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${LEXORIA_BUILD_DIR:-$here/build}
bash "$here/scripts/build.sh"
if [ -x "$build/lexoria" ]; then
    exec "$build/lexoria" "$@"
fi
# Before the window exists: show the engine on a sample.
printf 'Щука и ёж объезжают район.\n' | "$build/lexoria-translit"
