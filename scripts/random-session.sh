#!/usr/bin/env bash
# Runs the random session of the window (tests/ui/tst_ui_randomsession.cpp)
# on an Xvfb server of its own, in the sanitizer build (build-sanitize/, or
# $LEXORIA_BUILD_DIR; built as scripts/test-sanitize.sh builds it):
#   bash scripts/random-session.sh                 3 minutes, a new seed
#   bash scripts/random-session.sh -t 3600         an hour
#   bash scripts/random-session.sh --seed N --steps M   replays a failure
# A failure prints its seed, the last steps and the line that replays it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${LEXORIA_BUILD_DIR:-$here/build-sanitize}
seconds=180
seed=
steps=
while [ $# -gt 0 ]; do
    case $1 in
    -t | --seconds) seconds=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --steps) steps=$2; shift 2 ;;
    -h | --help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "random-session.sh: unknown argument '$1'" >&2; exit 2 ;;
    esac
done
LEXORIA_BUILD_DIR=$build LEXORIA_SANITIZE_BUILD_ONLY=1 bash "$here/scripts/test-sanitize.sh"
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LEXORIA_TEST_XVFB=1 LEXORIA_SESSION_SECONDS=$seconds
# The session is one test function, which Qt stops after 5 minutes unless
# told otherwise: a longer session is given its length and some to spare.
export QTEST_FUNCTION_TIMEOUT=${QTEST_FUNCTION_TIMEOUT:-$(((seconds + 300) * 1000))}
[ -z "$seed" ] || export LEXORIA_SESSION_SEED=$seed
[ -z "$steps" ] || export LEXORIA_SESSION_STEPS=$steps
exec bash "$here/tests/support/ondisplay.sh" "$build/tests/ui/tst_ui_randomsession"
