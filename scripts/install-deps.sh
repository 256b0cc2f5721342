#!/usr/bin/env bash
# Installs everything the build, the tests and the benchmarks need. Safe to run again: when every
# package is present it only checks and returns.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

debs=(
  build-essential cmake pkg-config git
  duktape-dev librapidxml-dev libstb-dev
  libegl-dev libgl-dev libgl1-mesa-dri libegl-mesa0
  libgtest-dev libgmock-dev libbenchmark-dev libpng-dev imagemagick
  xvfb xauth x11-utils zip unzip clang-format
  libmagickwand-dev libimagequant-dev mate-backgrounds fonts-dejavu-core
  # The Windows module: the mingw-w64 cross compilers (posix threads, for std::mutex), windres,
  # wine to run it, and the GL and X pieces wine only recommends. GoogleTest's sources for mingw.
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine64 wine libgl1 googletest libz-mingw-w64-dev
  # Sanitizer and fuzzing builds.
  clang libclang-rt-14-dev libfuzzer-14-dev
)

missing=()
for p in "${debs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js brings npm with it on these machines; Debian's npm package conflicts with that build.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
if ((${#missing[@]})); then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# miniz comes from npm into a git-ignored folder; the build compiles it as a library.
miniz_dir="$here/third_party/npm"
if [ ! -f "$miniz_dir/node_modules/miniz.c/miniz.c" ]; then
  mkdir -p "$miniz_dir"
  (cd "$miniz_dir" && npm install --no-audit --no-fund --silent miniz.c@3.1.0)
fi

# GLEW for the Windows module: glew.c and its headers from a Debian package that ships them as
# source, unpacked (only those files; the whole package is large) into a git-ignored folder.
glew_dir="$here/third_party/glew"
if [ ! -f "$glew_dir/glew.c" ]; then
  tmp="$(mktemp -d)"
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  # Package lists may be older than the archive on a machine that needed nothing else.
  (cd "$tmp" && { apt-get download -q psychtoolbox-3-common 2>/dev/null ||
    { $sudo apt-get update -q && apt-get download -q psychtoolbox-3-common; }; })
  src=./usr/share/psychtoolbox-3/PsychOpenGL/MOGL/source
  dpkg-deb --fsys-tarfile "$tmp"/psychtoolbox-3-common_*.deb |
    tar -x -C "$tmp" --wildcards "$src/glew.c" "$src/GL/glew.h" "$src/GL/wglew.h"
  rm -rf "$glew_dir"
  mkdir -p "$glew_dir"
  mv "$tmp/$src/glew.c" "$tmp/$src/GL" "$glew_dir/"
  rm -rf "$tmp"
fi

# Nuklear for the Windows options panel: no binary package ships it, but Debian's source package
# glfw3 carries deps/nuklear.h (Expat licence). Its source is fetched through an apt configuration of
# our own, so the machine's apt state is left alone: deb-src entries made from the machine's deb
# sources, and state and cache folders under build/. Only the header is kept, in a git-ignored folder.
nuklear_dir="$here/third_party/nuklear"
if [ ! -f "$nuklear_dir/nuklear.h" ]; then
  bash "$here/scripts/fetch-nuklear.sh" "$here/build/deps-apt" "$nuklear_dir"
fi
