#!/usr/bin/env bash
# Installs what is missing, configures and builds into build/: everything, or only the targets named.
#   scripts/build.sh [TARGET...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
(($#)) && targets=(--target "$@")
cmake --build "$here/build" -j "$(nproc)" "${targets[@]}"
