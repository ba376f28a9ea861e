#!/usr/bin/env bash
# Renders Lookwell's images (resources/lookwell/images/*.png, 128 pixels, drawn at 64 in
# the panels so they stay sharp on screens of double density) from their drawings in
# resources/lookwell/artwork/. Run it after changing a drawing and commit both.
# Needs rsvg-convert (librsvg2-bin) and the DejaVu fonts (fonts-dejavu-core).
set -euo pipefail
cd "$(dirname "$0")/.."
artwork=resources/lookwell/artwork
images=resources/lookwell/images
mkdir -p "$images"
for drawing in "$artwork"/*.svg; do
  name=$(basename "$drawing" .svg)
  rsvg-convert --width 128 --height 128 "$drawing" --output "$images/$name.png"
done
echo "render-lookwell-images: $(ls "$artwork"/*.svg | wc -l) images in $images"
