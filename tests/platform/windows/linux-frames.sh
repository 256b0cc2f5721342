#!/usr/bin/env bash
# Renders the reference frames with the Linux host and the Linux bundle, one PNG per line of CASES
# ("name|shipped or feedback|qx_host options"), and the input image both hosts read.
#   linux-frames.sh QX_HOST MODULE FEEDBACK_BLOB CASES OUT_DIR
set -euo pipefail
qx_host="$1" module="$2" feedback_blob="$3" cases="$4" out="$5"
rm -rf "$out"
mkdir -p "$out"

# A 16-bit gradient with partial alpha, so that every depth and the premultiplication are exercised.
convert -size 64x48 gradient:'#1b2a4a-#e8b070' -rotate 90 -resize 64x48! \
  -alpha set -channel A -fx '0.4+0.6*i/w' +channel -depth 16 "$out/input.png"

# The feedback effect as a bundle: the same module and PiPL, the feedback content beside them.
bundle="$out/Feedback.plugin"
mkdir -p "$bundle/Contents/MacOS" "$bundle/Contents/Resources"
ln -s "$module" "$bundle/Contents/MacOS/Carmolith"
cp "$(dirname "$module")/../Resources/Carmolith.rsrc" "$bundle/Contents/Resources/"
cp "$feedback_blob" "$bundle/Contents/Resources/blob.dat"

while IFS='|' read -r name which options; do
  [ -n "$name" ] || continue
  target="$module"
  [ "$which" = feedback ] && target="$bundle/Contents/MacOS/Carmolith"
  # shellcheck disable=SC2086 # options are separate words
  "$qx_host" $options "$target" "$out/input.png" "$out/$name.png"
done <"$cases"
