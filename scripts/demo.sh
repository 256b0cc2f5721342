#!/usr/bin/env bash
# Sets up a fresh machine if needed, builds, and renders demo frames of the shipped effect
# (content/: a levels gain and a tint towards a colour) through the host stand-in, in After Effects
# and in Premiere Pro, into out/demo/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/build.sh"

host="$here/build/host/qx_host"
module="$here/build/Carmolith.plugin/Contents/MacOS/Carmolith"
out="$here/out/demo"
rm -rf "$out"
mkdir -p "$out"

# The input layer: a gradient with ImageMagick's logo and rose on it, made here and now.
convert -size 960x540 gradient:'#1b2a4a-#e8b070' \
  \( logo: -resize 55% \) -gravity center -geometry -170+0 -composite \
  \( rose: -resize 300% \) -gravity center -geometry +260+0 -composite \
  "$out/00-input.png"

render() {
  local name="$1"
  shift
  "$host" "$@" "$module" "$out/00-input.png" "$out/$name.png"
  echo "wrote $out/$name.png"
}

# After Effects, smart rendering, at each depth, with different parameter values.
render 01-default-8bit          --bits 8
render 02-blue-tint-16bit       --bits 16 --param "Tint Amount=100" --param "Tint Colour=70,140,255"
render 03-gain-no-tint-32bit    --bits 32 --param "Tint Amount=0" --param "Levels Gain=1.8"
render 04-green-half-res-8bit   --bits 8 --downsample 2 --param "Tint Amount=75" --param "Tint Colour=60,220,120"
render 05-dark-red-frame-50-16bit --bits 16 --frame 50 --param "Levels Gain=0.6" --param "Tint Colour=255,40,40"

# Premiere Pro keeps its pixels as blue, green, red, alpha: the same tint comes out there too.
render 06-premiere-pro-orange-8bit --host ppro --bits 8 --param "Tint Amount=80" --param "Tint Colour=255,150,40"
