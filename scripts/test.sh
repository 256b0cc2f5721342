#!/usr/bin/env bash
# Sets up a fresh machine if needed, builds everything and runs every test.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/build.sh"
bash "$here/scripts/check-format.sh"
bash "$here/scripts/run-ctest.sh" "$here/build"
# The same tests again under the sanitizers.
bash "$here/scripts/sanitize.sh"
