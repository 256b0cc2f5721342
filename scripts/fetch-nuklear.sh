#!/usr/bin/env bash
# Fetches nuklear.h from Debian's source package glfw3 (its deps/ folder) into OUT_DIR, through a
# private apt configuration in WORK_DIR: its own sources (deb-src entries made from the machine's
# deb sources), state and cache. The machine's apt.conf settings (proxies) still apply.
#   scripts/fetch-nuklear.sh WORK_DIR OUT_DIR
set -euo pipefail
(($# == 2)) || { echo "usage: $0 WORK_DIR OUT_DIR" >&2; exit 2; }
work="$1" out="$2"
fail() { echo "fetch-nuklear: cannot get nuklear.h from Debian's glfw3 source package: $1" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/sources.list.d" "$work/state/lists/partial" "$work/cache/archives/partial" "$work/download"

# One-line sources: every "deb" entry again as "deb-src" (options such as signed-by kept).
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -n -E 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' "$f"
done >"$work/sources.list.d/machine.list"
# deb822 sources: every stanza whose Types name deb, with its Types replaced by deb-src.
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  awk '
    function flush() { if (keep && text != "") printf "%s\n", text; text = ""; keep = 0 }
    /^[[:space:]]*$/ { flush(); next }
    /^#/ { next }
    tolower($1) == "types:" { for (i = 2; i <= NF; i++) if ($i == "deb") keep = 1; text = text "Types: deb-src\n"; next }
    { text = text $0 "\n" }
    END { flush() }' "$f"
done >"$work/sources.list.d/machine.sources"
[ -s "$work/sources.list.d/machine.list" ] || [ -s "$work/sources.list.d/machine.sources" ] ||
  fail "the machine has no deb sources in /etc/apt to make deb-src entries from"

apt_options=(
  -o "Dir::Etc::sourcelist=/dev/null"
  -o "Dir::Etc::sourceparts=$work/sources.list.d"
  -o "Dir::State=$work/state"
  -o "Dir::Cache=$work/cache"
  -o "Debug::NoLocking=1"
  -q
)
apt-get "${apt_options[@]}" update >"$work/update.log" 2>&1 || fail "apt-get update failed (see $work/update.log)"
(cd "$work/download" && apt-get "${apt_options[@]}" source --download-only glfw3) >"$work/source.log" 2>&1 ||
  fail "apt-get source --download-only glfw3 failed (see $work/source.log)"

shopt -s nullglob
tarballs=("$work"/download/glfw3_*.orig.tar.*)
((${#tarballs[@]} == 1)) || fail "no single glfw3 orig tarball among the downloaded files"
tar -x -C "$work/download" -f "${tarballs[0]}" --wildcards --no-anchored 'deps/nuklear.h' 2>/dev/null ||
  fail "${tarballs[0]##*/} holds no deps/nuklear.h"
headers=("$work"/download/*/deps/nuklear.h)
((${#headers[@]} == 1)) || fail "${tarballs[0]##*/} holds no single deps/nuklear.h"
mkdir -p "$out"
cp "${headers[0]}" "$out/nuklear.h.tmp"
mv "$out/nuklear.h.tmp" "$out/nuklear.h"
