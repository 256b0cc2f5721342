#!/usr/bin/env bash
# Sets up a fresh machine if needed, builds everything and runs every test: the Linux build and its
# suite, then the Windows module (cross-built) and its tests under wine.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/build.sh"
bash "$here/scripts/check-format.sh"
(cd "$here/build" && ctest --output-on-failure -j "$(nproc)")

# One X server for the Windows tests (WGL under wine draws through X). -displayfd lets the server
# pick a free display and say which once it is ready; `xvfb-run -a` can race with other users.
display_file="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 100); do
  [ -s "$display_file" ] && break
  sleep 0.1
done
[ -s "$display_file" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$display_file")"
bash "$here/scripts/test-windows.sh"
