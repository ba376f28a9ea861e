#!/usr/bin/env bash
# Renders the site manager's artwork (resources/artwork/*.svg, drawn by hand) into the
# PNG files the programs load, at each drawing's own size. Run after changing a
# drawing; the PNG files are committed. Needs rsvg-convert (librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../resources"
for svg in artwork/*.svg; do
  name=$(basename "$svg" .svg)
  if [ "$name" = com.fernwick.Quillet ]; then
    cp "$svg" "$name.svg" # the program's icon stays scalable
    for size in 16 32 48 64 128 256; do
      mkdir -p "icons/${size}x${size}"
      rsvg-convert -w "$size" -h "$size" "$svg" -o "icons/${size}x${size}/$name.png"
    done
    continue
  fi
  if [ "$name" = com.fernwick.Quillet-symbolic ]; then
    # The status icon: scalable for icon themes, and the panel's sizes for the rest.
    cp "$svg" "$name.svg"
    for size in 16 22 24 32 48; do
      mkdir -p "icons/${size}x${size}"
      rsvg-convert -w "$size" -h "$size" "$svg" -o "icons/${size}x${size}/$name.png"
    done
    continue
  fi
  if [ "$name" = devsite-favicon ]; then
    # The demo site's favicon: a small one, and a large one that is used unchanged.
    rsvg-convert -w 16 -h 16 "$svg" -o devsite/favicon-16.png
    rsvg-convert -w 64 -h 64 "$svg" -o devsite/favicon-64.png
    continue
  fi
  rsvg-convert "$svg" -o "$name.png"
done
echo "render-artwork: done"
