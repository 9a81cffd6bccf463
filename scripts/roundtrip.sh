#!/usr/bin/env bash
# Converts the Russian prose corpus to Latin and back with lexoria-translit,
# for each reversible table, the pass-order way and the faithful way, and
# counts the lines that come back changed.
#
# Usage: scripts/roundtrip.sh [CORPUS-DIR]
# The corpus is built by shared/corpus/make-corpus.sh (found beside the
# repository, or named by LEXORIA_MAKE_CORPUS) into CORPUS-DIR (default
# build/corpus); the filter is built into build/ (or $LEXORIA_BUILD_DIR).
# SHOW=N prints the first N lines that the faithful way changes, as they came
# back.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${LEXORIA_BUILD_DIR:-$here/build}
corpus_dir=${1:-$build/corpus}
make_corpus=${LEXORIA_MAKE_CORPUS:-$here/../shared/corpus/make-corpus.sh}
if [ ! -f "$make_corpus" ]; then
    echo "roundtrip: no corpus script at $make_corpus (set LEXORIA_MAKE_CORPUS)" >&2
    exit 1
fi
bash "$make_corpus" "$corpus_dir" >/dev/null
corpus=$corpus_dir/ru-1000000.utf8.txt
if [ ! -x "$build/lexoria-translit" ]; then
    bash "$here/scripts/build.sh" >/dev/null
fi
filter=$build/lexoria-translit

# No stored settings: "user" is the initial user table.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config

count() { # ORIGINAL BACK [SHOW]: lines that differ
    python3 - "$1" "$2" "${3:-0}" <<'PY'
import sys
a = open(sys.argv[1], "rb").read().split(b"\n")
b = open(sys.argv[2], "rb").read().split(b"\n")
show = int(sys.argv[3])
if len(a) != len(b):
    print("line count differs: %d, %d" % (len(a), len(b)))
    sys.exit()
differ = [(x, y) for x, y in zip(a, b) if x != y]
for x, y in differ[:show]:
    sys.stderr.write("  %s\n  %s\n" % (x.decode(errors="replace").rstrip(), y.decode(errors="replace").rstrip()))
print(len(differ))
PY
}

tables=(gost user)
while IFS=$'\t' read -r name summary; do
    case $summary in *"both ways"*) [[ " ${tables[*]} " == *" $name "* ]] || tables+=("$name") ;; esac
done < <("$filter" --list-tables)

lines=$(python3 -c 'import sys; print(len(open(sys.argv[1], "rb").read().split(b"\n")))' "$corpus")
printf '%s: %s lines\n' "$corpus" "$lines"
printf '%-12s %12s %10s\n' table pass-order faithful
for t in "${tables[@]}"; do
    "$filter" --table "$t" "$corpus" > "$work/lat"
    "$filter" --table "$t" --to-cyrillic "$work/lat" > "$work/back"
    "$filter" --table "$t" --faithful "$corpus" > "$work/flat"
    "$filter" --table "$t" --faithful --to-cyrillic "$work/flat" > "$work/fback"
    printf '%-12s %12s %10s\n' "$t" "$(count "$corpus" "$work/back")" \
        "$(count "$corpus" "$work/fback" "${SHOW:-0}")"
done
