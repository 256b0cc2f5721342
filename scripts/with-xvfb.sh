#!/usr/bin/env bash
# Runs a command with DISPLAY set to an X server of its own: one Xvfb, started on a display number
# that the server picks itself (-displayfd), so runs beside other users of the machine never race
# for a number as `xvfb-run -a` does. The server is stopped when the command ends; the command's
# exit status is returned.
#   scripts/with-xvfb.sh COMMAND [ARGS...]
set -euo pipefail
(($#)) || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }

ready="$(mktemp)"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$ready" 2>/dev/null &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -f "$ready"' EXIT

# The server writes its display number, then a newline, once it accepts clients.
for _ in $(seq 300); do
  [ "$(wc -l <"$ready")" -ge 1 ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { echo "$0: Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
display="$(tr -d '\n' <"$ready")"
[ -n "$display" ] || { echo "$0: Xvfb gave no display number in 30 s" >&2; exit 1; }

status=0
DISPLAY=":$display" "$@" || status=$?
exit "$status"
