#!/usr/bin/env bash
# Fuzzes one target: scripts/fuzz.sh TARGET SECONDS
#   TARGET   BlobReader, Config, ShaderVorper, Scripting or Quantize (tests/fuzz/<TARGET>_fuzz.cpp)
# Builds the target in build-asan/ as the sanitizer run does and runs it on one core for SECONDS,
# starting from its seed corpus (tests/fuzz/corpus/TARGET) and what earlier runs found
# (build-asan/fuzz/TARGET/corpus). An input that crashes, leaks or hangs is left in
# build-asan/fuzz/TARGET/; the last lines give the executions done.
set -euo pipefail
if [ $# -ne 2 ] || ! [[ "$2" =~ ^[0-9]+$ ]]; then
  echo "usage: $0 TARGET SECONDS" >&2
  exit 2
fi
target="${1#fuzz_}"
seconds="$2"
source "$(dirname "${BASH_SOURCE[0]}")/sanitizer-env.sh"
seeds="$qx_root/tests/fuzz/corpus/$target"
if [ ! -f "$qx_root/tests/fuzz/${target}_fuzz.cpp" ] || [ ! -d "$seeds" ]; then
  echo "$0: no fuzz target '$target' (tests/fuzz/*_fuzz.cpp)" >&2
  exit 2
fi

bash "$qx_root/scripts/install-deps.sh"
qx_configure build-asan address -DQX_FUZZ=ON
cmake --build "$qx_root/build-asan" -j "$(nproc)" --target "fuzz_$target"

work="$qx_root/build-asan/fuzz/$target"
mkdir -p "$work/corpus"
"$qx_root/build-asan/tests/fuzz/fuzz_$target" "$work/corpus" "$seeds" \
  -max_total_time="$seconds" -timeout=120 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/"
