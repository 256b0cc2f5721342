#!/usr/bin/env bash
# qx_host.exe run by wine without an X display: WGL has nothing to draw through, so no module can
# set up, and the host must say what is missing and how to get it, not only the module's error
# code. On the display the tests run on, the same command sets up and says nothing of displays.
# Its --help lists --options-panel.
#   host-without-display.sh QX_HOST_EXE MODULE
set -uo pipefail
host="$1" module="$2"
failed=0
fail() { echo "FAILED: $*"; failed=1; }
folder="$(mktemp -d)"

# A process that wine starts without a display can leave the prefix's wine server serving no
# display to the processes after it, the other tests' among them: those runs get a prefix and a
# server of their own, which share the build's prefix's files (its drive C: read only in effect)
# but not its registry.
private="$folder/prefix"
mkdir -p "$private/dosdevices"
cp -a "$WINEPREFIX"/*.reg "$WINEPREFIX/.update-timestamp" "$private/"
ln -s "$WINEPREFIX/drive_c" "$private/drive_c"
ln -s ../drive_c "$private/dosdevices/c:"
ln -s / "$private/dosdevices/z:"
trap 'WINEPREFIX="$private" wineserver -k 2>/dev/null; rm -rf "$folder"' EXIT

# Each case: the arguments after qx_host.exe.
cases=("--list Z:$module" "--options-panel 40x30 Z:$module Z:$folder/panel.png")
for arguments in "${cases[@]}"; do
  # shellcheck disable=SC2086 # the arguments split into words on purpose
  env -u DISPLAY WINEPREFIX="$private" wine "$host" $arguments >"$folder/out.txt" 2>&1
  status=$?
  [ "$status" -eq 1 ] || fail "$arguments without a display: exit $status, not 1"
  grep -q "GLOBAL_SETUP returned error" "$folder/out.txt" || fail "$arguments: no word of the failed set-up"
  grep -q "WGL under wine needs an X display, and DISPLAY is not set" "$folder/out.txt" ||
    fail "$arguments: the missing display is not named"
  grep -q "bash scripts/with-xvfb.sh wine" "$folder/out.txt" || fail "$arguments: no way to get a display"
  [ "$failed" -eq 0 ] || cat "$folder/out.txt"

  if [ -n "${DISPLAY:-}" ]; then
    # shellcheck disable=SC2086
    wine "$host" $arguments >"$folder/out.txt" 2>&1
    status=$?
    [ "$status" -eq 0 ] || { fail "$arguments on the display: exit $status"; cat "$folder/out.txt"; }
    ! grep -q "X display" "$folder/out.txt" || fail "$arguments on the display speaks of a missing one"
  fi
done

wine "$host" --help >"$folder/help.txt" 2>&1 || fail "--help: exit $?"
grep -q -- "--options-panel WxH MODULE OUTPUT.png" "$folder/help.txt" || fail "--help does not list --options-panel"

[ "$failed" -eq 0 ] && echo "qx_host.exe without a display: passed"
exit "$failed"
