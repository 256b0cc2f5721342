#!/usr/bin/env bash
# Sets up a fresh machine if needed, builds, and renders the demo into out/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/build.sh"
mkdir -p "$here/out"
"$here/build/demo/qx_demo" "$here/out/demo.png"
echo "wrote $here/out/demo.png"
