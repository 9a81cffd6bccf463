#!/usr/bin/env bash
# The Windows filter under Wine beside the Linux filter on the benchmark
# corpus (what shared/corpus/make-corpus.sh writes): first the bytes, for
# every corpus file, table, encoding and direction, the faithful reading
# included (Latin inputs are the Linux filter's own output of the Cyrillic
# ones); then the time, median of RUNS, of one run on each 1 MiB input and on
# 64 copies of it (64 MiB), input from a file and output to NUL or /dev/null.
#
#   compare_windows_filter.sh LINUX_FILTER WINDOWS_EXE CORPUS_DIR [RUNS]
#
# WINEPREFIX must name a prepared prefix (scripts/test-windows.sh makes
# build-windows/wine/prefix). Exit status 1 when any output differs.
set -uo pipefail
linux=$1 exe=$2 corpus=$3 runs=${4:-5}
wine=${WINE:-/usr/lib/wine/wine64}
export WINEDEBUG=-all LANG=C.UTF-8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Inputs per encoding: the corpus's own two, and the Windows-1251 text in the
# two other code pages.
declare -A inputs=(
    [utf-8]=$corpus/ru-1048575.utf8.txt
    [windows-1251]=$corpus/ru-1048575.cp1251.txt
    [auto]=$corpus/ru-1048575.cp1251.as-utf8.txt
)
for e in koi8-r ibm866; do
    # -c: the few punctuation marks a code page lacks are left out.
    iconv -c -f WINDOWS-1251 -t "${e^^}" "$corpus/ru-1048575.cp1251.txt" >"$work/ru.$e.txt"
    inputs[$e]=$work/ru.$e.txt
done

compared=0 differ=0
for encoding in auto utf-8 windows-1251 koi8-r ibm866; do
    for table in gost iso9 icao scientific; do
        for direction in --to-latin --to-cyrillic "--to-cyrillic --faithful"; do
            [ "$table" = icao ] && [ "$direction" != --to-latin ] && continue
            input=${inputs[$encoding]}
            if [ "$direction" != --to-latin ]; then
                "$linux" --to-latin --table $table --encoding $encoding "$input" >"$work/lat" 2>/dev/null
                input=$work/lat
            fi
            "$linux" $direction --table $table --encoding $encoding "$input" >"$work/want" 2>&1
            "$wine" "$exe" $direction --table $table --encoding $encoding "$input" \
                >"$work/got" 2>&1
            compared=$((compared + 1))
            if ! cmp -s "$work/want" "$work/got"; then
                echo "DIFFERS: $table $encoding $direction" >&2
                differ=$((differ + 1))
            fi
        done
    done
done
echo "bytes: $compared runs compared, $differ differ"

median()
{
    local -a times=()
    local i start end
    for ((i = 0; i < runs; i++)); do
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s.%N)
        times+=("$(echo "$end - $start" | bc)")
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}

for size in 1 64; do
    for encoding in utf-8 windows-1251; do
        input=${inputs[$encoding]}
        if [ $size = 64 ]; then
            for _ in $(seq 64); do cat "$input"; done >"$work/big.$encoding"
            input=$work/big.$encoding
        fi
        "$linux" --table gost --encoding $encoding "$input" >"$work/lat.$encoding"
        for direction in --to-latin --to-cyrillic; do
            src=$input
            [ $direction = --to-cyrillic ] && src=$work/lat.$encoding
            cat "$src" >/dev/null
            l=$(median "$linux" $direction --table gost --encoding $encoding -o /dev/null "$src")
            w=$(median "$wine" "$exe" $direction --table gost --encoding $encoding -o NUL "$src")
            printf '%2d MiB %-12s %-13s Linux %6.3f s  Wine %6.3f s  ratio %.2f\n' $size $encoding \
                $direction "$l" "$w" "$(echo "$w / $l" | bc -l)"
        done
    done
done
[ "$differ" -eq 0 ]
