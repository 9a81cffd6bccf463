#!/usr/bin/env bash
# Renders the committed PNG icons from the two SVG drawings; run after
# changing a drawing (needs rsvg-convert from librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 32 48 64 128; do
    mkdir -p "hicolor/${size}x${size}/apps" "hicolor/${size}x${size}/mimetypes"
    rsvg-convert -w "$size" -h "$size" lexoria.svg -o "hicolor/${size}x${size}/apps/lexoria.png"
    rsvg-convert -w "$size" -h "$size" lexoria-document.svg \
        -o "hicolor/${size}x${size}/mimetypes/lexoria-document.png"
done
