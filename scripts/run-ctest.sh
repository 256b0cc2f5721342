#!/usr/bin/env bash
# Runs CTest in a build folder with the given arguments; tests that need an X display share one
# server for the whole run.
#   scripts/run-ctest.sh BUILD_FOLDER [CTEST ARGUMENTS...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$1"
shift
run=(ctest --output-on-failure -j "$(nproc)" "$@")
listed="$(ctest -N -L '^xvfb$' "$@")"
if grep -q '^Total Tests: [1-9]' <<<"$listed"; then
  run=(bash "$here/scripts/with-xvfb.sh" "${run[@]}")
fi
"${run[@]}"
