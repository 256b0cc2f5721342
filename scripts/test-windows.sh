#!/usr/bin/env bash
# Builds the Windows module and its tests into build-win/ (cross-compiled with mingw-w64) and runs
# the tests under wine. Needs the Linux build in build/ (its blobpack packs the content, its host
# renders the frames the Windows module's are compared with) and an X display in DISPLAY: WGL under
# wine draws through X. scripts/test.sh provides both.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build-win"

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
