#!/usr/bin/env bash
# Sets up a fresh machine if needed, builds everything and runs every test.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/build.sh"
bash "$here/scripts/check-format.sh"
cd "$here/build"
run=(ctest --output-on-failure -j "$(nproc)")
# Tests that need an X display share one server for the whole run.
listed="$(ctest -N -L '^xvfb$')"
if grep -q '^Total Tests: [1-9]' <<<"$listed"; then
  run=(bash "$here/scripts/with-xvfb.sh" "${run[@]}")
fi
"${run[@]}"
