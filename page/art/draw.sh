#!/usr/bin/env bash
# Redraws page/bg.jpg (baseline JPEG 1190x669) and page/logo.webp (lossy WebP 256x256)
# from draw.mjs. Needs node, rsvg-convert (librsvg2-bin), ImageMagick (imagemagick)
# and cwebp (webp). Quality settings keep the files near their usual weight.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
page="$(dirname "$here")"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
node "$here/draw.mjs" "$tmp"
rsvg-convert -w 1190 -h 669 -b '#07060c' "$tmp/bg.svg" -o "$tmp/bg.png"
rsvg-convert -w 256 -h 256 -b '#07060c' "$tmp/logo.svg" -o "$tmp/logo.png"
# /usr/bin/convert explicitly: some machines put a stand-in earlier on PATH.
/usr/bin/convert "$tmp/bg.png" -strip -interlace none -sampling-factor 4:2:0 -quality "${BG_QUALITY:-87}" "$page/bg.jpg"
cwebp -quiet -q "${LOGO_QUALITY:-97}" -m 6 "$tmp/logo.png" -o "$page/logo.webp"
ls -l "$page/bg.jpg" "$page/logo.webp"
