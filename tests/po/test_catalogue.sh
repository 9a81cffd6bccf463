#!/usr/bin/env bash
# Every text the filter passes through tr() has a translation in each
# catalogue, and each catalogue compiles cleanly: a text added without one
# would reach Russian readers in English.
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$src"
mapfile -t files < po/POTFILES
xgettext --language=C++ --from-code=UTF-8 --keyword=tr --keyword=trPlural:1,2 \
    --no-location -o "$work/now.pot" "${files[@]}"
status=0
while read -r lang; do
    [ -n "$lang" ] || continue
    msgfmt --check -o /dev/null "po/$lang.po" || status=1
    msgcmp "po/$lang.po" "$work/now.pot" || status=1
done < po/LINGUAS
# The files that call tr() are all listed.
for f in $(grep -lE '\btr(Plural)?\(' cli/*.cpp | grep -v '^cli/messages.cpp$'); do
    grep -qx "$f" po/POTFILES || { echo "po/POTFILES lacks $f" >&2; status=1; }
done
exit $status
