#!/usr/bin/env bash
# Runs one test program. With LEXORIA_TEST_XVFB=1 the program gets an X server
# of its own: the keyboard focus, the active window and the clipboard belong
# to a display, and test programs that ctest runs side by side on one display
# take them from each other. Otherwise the program runs as it is (on Qt's
# offscreen platform unless QT_QPA_PLATFORM names another).
set -euo pipefail
if [ "${LEXORIA_TEST_XVFB:-0}" != 1 ]; then
    exec "$@"
fi

tmp=$(mktemp -d)
xvfb=
stop() {
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$tmp"
}
trap stop EXIT
trap 'exit 143' TERM INT

# The server takes the first free display number itself and writes it down
# once it accepts connections, so parallel starts cannot pick the same one.
mkfifo "$tmp/ready"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/ready" 2>"$tmp/xvfb.log" &
xvfb=$!
display=
read -r display <"$tmp/ready" || true
if [ -z "$display" ]; then
    echo "ondisplay.sh: Xvfb did not start:" >&2
    cat "$tmp/xvfb.log" >&2
    exit 1
fi

export DISPLAY=":$display"
export QT_QPA_PLATFORM=xcb
status=0
"$@" || status=$?
exit "$status"
