#!/usr/bin/env bash
# Collects the filter's messages (the texts in tr() and trPlural() in the
# files po/POTFILES names) into po/lexoria-translit.pot and merges them into
# each po/<language>.po; new texts then wait there untranslated. A test fails
# while a text has no translation (tests/po).
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < po/POTFILES
xgettext --language=C++ --from-code=UTF-8 --keyword=tr --keyword=trPlural:1,2 \
    --package-name=Lexoria --msgid-bugs-address=dev@lexoria.invalid \
    --add-comments=TRANSLATORS: --no-location --sort-output \
    -o po/lexoria-translit.pot "${files[@]}"
while read -r lang; do
    [ -n "$lang" ] || continue
    msgmerge --quiet --update --backup=none --no-location --sort-output \
        "po/$lang.po" po/lexoria-translit.pot
done < po/LINGUAS
