#!/usr/bin/env bash
# Sets up a fresh machine if needed, builds everything and runs every test: the Linux build and its
# suite, then the Windows module (cross-built) and its tests under wine.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/build.sh"
bash "$here/scripts/check-format.sh"
# One X server for the whole run (-displayfd: the server picks a free display itself): the Linux tests
# labelled xvfb use it, and so do the Windows module's tests, whose WGL under wine draws through X.
bash "$here/scripts/with-xvfb.sh" bash -c \
  'cd "$1/build" && ctest --output-on-failure -j "$(nproc)" && bash "$1/scripts/test-windows.sh"' _ "$here"
# The same tests again under the sanitizers.
bash "$here/scripts/sanitize.sh"
