#!/usr/bin/env bash
# The filter, and the settings module it loads, take the system's libraries
# whatever folder they are started in: one that holds files named like them
# (here unusable ones, as a planted library would be) changes nothing.
set -uo pipefail
program=${1:?usage: test_library_search.sh LEXORIA-TRANSLIT}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/config"
for name in libc.so.6 libstdc++.so.6 libgcc_s.so.1 libm.so.6 libQt6Core.so.6; do
    echo 'not a library' >"$work/$name"
done
cd "$work" || exit 1
status=0
# run NAME EXPECTED ARGS...: the output of converting "ZHuk" to Cyrillic.
run()
{
    local name=$1 expected=$2
    shift 2
    local out err
    out=$(printf 'ZHuk' | XDG_CONFIG_HOME="$work/config" "$program" "$@" 2>"$work/err")
    err=$(cat "$work/err")
    if [ "$out" != "$expected" ] || [ -n "$err" ]; then
        echo "FAIL $name: got '$out', messages: $err"
        status=1
    else
        echo "ok   $name"
    fi
}
run "named table" "Жук" --table gost --to-cyrillic
# No table named: the stored one, through the settings module and Qt.
run "stored table" "Жук" --to-cyrillic
exit $status
