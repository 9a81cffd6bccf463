#!/usr/bin/env bash
# Builds the Windows filter (scripts/build-windows.sh) and runs its tests under
# Wine, in a private Wine prefix under build-windows/. With the Linux build's
# filter at hand (build/lexoria-translit, or $LEXORIA_BUILD_DIR), the Windows
# one must give its bytes for every table, encoding and direction. A machine
# without Wine says so and skips the tests; the build still runs.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${LEXORIA_WINDOWS_BUILD_DIR:-$here/build-windows}
bash "$here/scripts/install-windows-deps.sh"
# Wine is wanted, not required: without it only the tests are skipped.
bash "$here/scripts/install-windows-deps.sh" --wine || true
bash "$here/scripts/build-windows.sh"

# Debian puts wine64 in Wine's library folder, not on PATH.
wine=""
for candidate in /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then
        wine=$candidate
        break
    fi
done
if [ -z "$wine" ]; then
    echo "test-windows: Wine is not installed: the Windows tests are skipped" >&2
    exit 0
fi

export WINEPREFIX=$build/wine/prefix WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko to offer: the filter needs neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$build/wine"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    start=$(date +%s)
    "$wine" wineboot -i >/dev/null 2>&1
    echo "test-windows: Wine prefix made in $(($(date +%s) - start)) s" >&2
fi
# One server for all the runs, ended with them.
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=wineserver
"$wineserver" -p 60 || true
trap '"$wineserver" -k 2>/dev/null || true' EXIT

linux=${LEXORIA_BUILD_DIR:-$here/build}/lexoria-translit
[ -x "$linux" ] || {
    echo "test-windows: no Linux filter at $linux: the byte comparison is skipped" >&2
    linux=""
}
bash "$here/tests/windows/test_filter.sh" "$wine" "$build/cmake/lexoria-translit.exe" \
    "$build/cmake/holdfile.exe" $linux
