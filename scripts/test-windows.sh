#!/usr/bin/env bash
# Builds the Windows module and its tests into build-win/ (cross-compiled with mingw-w64) and runs
# the tests under wine. Needs the Linux build in build/ (its blobpack packs the content, its host
# renders the frames the Windows module's are compared with) and an X display in DISPLAY: WGL under
# wine draws through X. scripts/test.sh provides both; run by hand without a display, the script
# starts an Xvfb of its own (scripts/with-xvfb.sh).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build-win"

# Without a display every test that sets the module up fails, saying only "error 515": run again
# on an X server of our own, or stop here and say what to run. A DISPLAY that names no X server that
# answers (one that has ended, a typo) is as good as none; xdpyinfo (x11-utils) asks it.
problem=""
if [ -z "${DISPLAY:-}" ]; then
  problem="DISPLAY is not set"
elif command -v xdpyinfo >/dev/null 2>&1 && ! xdpyinfo >/dev/null 2>&1; then
  problem="DISPLAY=$DISPLAY names no X server that answers"
fi
if [ -n "$problem" ]; then
  if command -v Xvfb >/dev/null 2>&1; then
    echo "$0: no X display ($problem); running on an Xvfb display of its own" >&2
    exec bash "$here/scripts/with-xvfb.sh" bash "$here/scripts/test-windows.sh" "$@"
  fi
  echo "$0: no X display ($problem) and no Xvfb to start one: run bash scripts/install-deps.sh," \
    "then bash scripts/with-xvfb.sh bash scripts/test-windows.sh" >&2
  exit 1
fi

cmake -S "$here" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_NATIVE_BUILD="$here/build" >/dev/null
cmake --build "$build" -j "$(nproc)"

# The build's own wine prefix, made once; no dialogs (no .NET or HTML engine installers).
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i </dev/null >/dev/null 2>&1
  # wineboot returns before the registry is written.
  wineserver -w
fi
# One server for the whole run, started here rather than by the first test: wine's services would
# otherwise inherit ctest's output pipe and keep every test waiting for them. (One that is still
# running for this prefix, from an earlier run, serves as well.)
wineserver -p 120 2>/dev/null || true
wine cmd /c exit </dev/null >/dev/null 2>&1
trap 'wineserver -k 2>/dev/null || true' EXIT

cd "$build"
ctest --output-on-failure -j "$(nproc)"
