#!/usr/bin/env bash
# Sets up a fresh machine if needed, builds, and renders demo frames of the shipped effect (content/:
# levels, then a palette with dithering) from a photo through the host stand-in, in After Effects and
# in Premiere Pro, into out/demo/, with a labelled contact sheet of them all.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Only what the render needs: the bundle (its blob packed by blobpack, its PiPL made by piplgen) and the
# host stand-in. The test programs are built by scripts/test.sh.
bash "$here/scripts/build.sh" carmolith qx_host blobpack piplgen

host="$here/build/host/qx_host"
module="$here/build/Carmolith.plugin/Contents/MacOS/Carmolith"
out="$here/out/demo"
rm -rf "$out"
mkdir -p "$out"

# The input layer: a photo from Debian's mate-backgrounds, at a size of the home computers whose
# palettes it gets, so that the contact sheet shows every frame at one pixel per pixel.
convert /usr/share/backgrounds/mate/nature/LadyBird.jpg -resize 320x200 "$out/00-input.png"

labels=("00-input.png" "input photo")
render() {
  local name="$1" label="$2"
  shift 2
  "$host" "$@" "$module" "$out/00-input.png" "$out/$name.png"
  labels+=("$name.png" "$label")
  echo "wrote $out/$name.png"
}

# Popup values count from 1 in menu order. Palette: 1 None, 2 Adaptive, 3 From Layer, 4 Black & White,
# 5 3-bit RGB, 6 4-bit RGBI, 7 Apple II, 8 VIC-20, 9 C64, 10-15 the CGA palettes, 16 EGA, 17 MSX.
# Dithering: 1 None, 2 Floyd-Steinberg, 3 Jarvis-Judice-Ninke, 4 Stucki, 5 Atkinson, 6 Burkes,
# 7 Sierra, 8 Sierra Two-Row, 9 Sierra Lite, 10 Stevenson-Arce, 11-13 Bayer 2x2, 4x4, 8x8.
render 01-ega-floyd-steinberg-8bit "EGA 16 colours, Floyd-Steinberg, 8-bit" \
  --bits 8 --param "Palette=16" --param "Dithering=2"
render 02-cga-bayer-4x4-8bit "CGA 4 colours, Bayer 4x4, 8-bit" \
  --bits 8 --param "Palette=11" --param "Dithering=12" --param "Bayer Spread=35"
render 03-adaptive-64-jarvis-16bit "adaptive 64, Jarvis-Judice-Ninke, 16-bit" \
  --bits 16 --param "Palette=2" --param "Adaptive Colours=4" --param "Dithering=3"
render 04-c64-levels-stucki-32bit "C64, levels, Stucki, 32-bit" \
  --bits 32 --param "Palette=9" --param "Dithering=4" --param "Serpentine=0" \
  --param "Input Black=20" --param "Input White=230" --param "Gamma=1.3"
render 05-black-white-atkinson-16bit "black and white, Atkinson, 16-bit" \
  --bits 16 --param "Palette=4" --param "Dithering=5"
render 06-adaptive-8-no-dither-half-32bit "adaptive 8, no dither, strength 50%, 32-bit" \
  --bits 32 --param "Palette=2" --param "Adaptive Colours=1" --param "Dithering=1" --param "Strength=50"
# Premiere Pro keeps its pixels as blue, green, red, alpha: the same palette colours come out there.
render 07-premiere-pro-c64-tint-sierra-8bit "Premiere Pro: C64, tint, Sierra, 8-bit" \
  --host ppro --bits 8 --param "Palette=9" --param "Dithering=7" \
  --param "Tint Amount=60" --param "Tint Colour=255,150,40"

# One sheet of every frame, each labelled with its settings; 16-bit frames are shown at 8 bits.
args=()
for ((i = 0; i < ${#labels[@]}; i += 2)); do
  args+=(-label "${labels[i + 1]}" "$out/${labels[i]}")
done
montage -font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf -pointsize 12 "${args[@]}" -tile 4x2 -geometry 320x200+4+4 -depth 8 "$out/contact-sheet.png"
echo "wrote $out/contact-sheet.png"
