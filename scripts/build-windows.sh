#!/usr/bin/env bash
# Cross-builds the command-line filter for 64-bit Windows with MinGW-w64 into
# build-windows/ (or $LEXORIA_WINDOWS_BUILD_DIR) and packs
# build-windows/lexoria-translit-<version>-windows-x64.zip: the program, the
# standard tables and a short readme. $LEXORIA_JOBS parallel jobs.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${LEXORIA_WINDOWS_BUILD_DIR:-$here/build-windows}
bash "$here/scripts/install-windows-deps.sh"
cmake -S "$here" -B "$build/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
    -DLEXORIA_BUILD_GUI=OFF -DLEXORIA_BUILD_TESTS=ON >/dev/null
cmake --build "$build/cmake" -j "${LEXORIA_JOBS:-$(nproc)}"

version=$(sed -n 's/^project(Lexoria VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
name=lexoria-translit-$version-windows-x64
stage=$build/zip/$name
rm -rf "$build/zip" "$build/$name.zip"
mkdir -p "$stage/tables"
cp "$build/cmake/lexoria-translit.exe" "$stage/"
cp "$here"/resources/tables/*.table "$stage/tables/"
# Notepad of older Windows shows a file with LF line ends as one line.
sed 's/$/\r/' "$here/resources/windows/README.txt" >"$stage/README.txt"
# The same sources give the same zip: fixed times, no extra fields.
find "$stage" -exec touch -h -d "$(git -C "$here" log -1 --format=%cI 2>/dev/null || echo 2026-01-01)" {} +
(cd "$build/zip" && find "$name" | LC_ALL=C sort | zip -X -q -D "$build/$name.zip" -@)
echo "$build/$name.zip"
