#!/usr/bin/env bash
# Fails when a source includes a header of a layer above its own. The
# layers, each using only those below it: core <- platform <- app <-
# document <- ui <- program; cli and web use core and platform.
# The build enforces the same through each layer's include root; this check
# names the offending lines and also sees headers no target compiles.
# Prints them as FILE:LINE:TEXT. Checks the tree at $1 (default: this
# checkout).
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}

# What a folder may include, itself included. lexoria/core/ is the core's
# include root; lexoria/version.h is the generated version, for every layer.
allowed_for() {
    case $1 in
    core) echo "core" ;;
    platform) echo "core platform" ;;
    app) echo "core platform app" ;;
    document) echo "core platform app document" ;;
    ui) echo "core platform app document ui" ;;
    program) echo "core platform app document ui program" ;;
    cli) echo "core platform cli" ;;
    web) echo "core platform web" ;;
    esac
}
layers="core platform app document ui program cli web"

include='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([A-Za-z_]+)/([A-Za-z_]+)'
found=0
for folder in $layers; do
    [ -d "$root/$folder" ] || continue
    allowed=" $(allowed_for "$folder") "
    while IFS= read -r -d '' file; do
        n=0
        while IFS= read -r line; do
            n=$((n + 1))
            [[ $line =~ $include ]] || continue
            target=${BASH_REMATCH[1]}
            if [ "$target" = lexoria ]; then
                case ${BASH_REMATCH[2]} in
                core) target=core ;;
                version) continue ;;
                esac
            fi
            case " $layers " in *" $target "*) ;; *) continue ;; esac
            case $allowed in *" $target "*) continue ;; esac
            echo "${file#"$root"/}:$n:$line"
            found=1
        done <"$file"
    done < <(find "$root/$folder" -type f \( -name '*.cpp' -o -name '*.h' \) -print0)
done
if [ $found -ne 0 ]; then
    echo "each layer uses only the layers below it:" \
        "core <- platform <- app <- document <- ui <- program; cli and web on core and" \
        "platform" >&2
    exit 1
fi
