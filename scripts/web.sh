#!/usr/bin/env bash
# Builds Lexoria's browser page (the core compiled to WebAssembly with
# emscripten) into build-web/site/ and serves it on 127.0.0.1.
#   bash scripts/web.sh            build, then serve (the address is printed)
#   bash scripts/web.sh --build    build only
#   bash scripts/web.sh --test     build, run the core's tests on the
#                                  WebAssembly build under node and the page's
#                                  tests in headless Chromium
# LEXORIA_WEB_BUILD_DIR sets the build folder, LEXORIA_WEB_PORT the port.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${LEXORIA_WEB_BUILD_DIR:-$here/build-web}
mode=${1:-serve}

packages=(emscripten node-acorn python3 chromium chromium-driver python3-selenium libgtest-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
    $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi

# Debian's emscripten finds its JavaScript tools only through NODE_PATH.
export NODE_PATH=/usr/share/nodejs
mkdir -p "$build"
if [ ! -f "$build/build.ninja" ]; then
    emcmake cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DLEXORIA_BUILD_GUI=OFF -DLEXORIA_BUILD_TESTS=OFF -DLEXORIA_BUILD_BENCH=OFF >/dev/null
fi
# The build's own output only when it fails.
build_quietly() {
    if ! cmake --build "$build" -j "${LEXORIA_JOBS:-$(nproc)}" "$@" >"$build/build.log" 2>&1; then
        cat "$build/build.log" >&2
        exit 1
    fi
}
build_quietly
site=$build/site

case "$mode" in
--build)
    echo "$site"
    ;;
--test)
    build_quietly --target web_test_core
    echo "== the core's tests on the WebAssembly build (node)"
    # A WebAssembly program cannot start a child process, which the one test
    # of a 1 GiB result uses to keep its memory away from the rest.
    node "$build/web/web_test_core.js" --gtest_brief=1 \
        --gtest_filter=-Conversion.ResultOfExactlyTheBoundConverts
    echo "== the page in headless Chromium"
    /usr/bin/python3 "$here/web/tests/test_page.py" "$site"
    ;;
serve)
    port=${LEXORIA_WEB_PORT:-8765}
    echo "Lexoria's page: http://127.0.0.1:$port/"
    exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site"
    ;;
*)
    echo "usage: $0 [--build|--test]" >&2
    exit 2
    ;;
esac
