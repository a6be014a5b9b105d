#!/usr/bin/env bash
# Builds one fuzz target as a libFuzzer binary with Debian's clang (ASan + UBSan) in its own
# build folder, build-fuzz/, and runs it for a while.
#   tools/fuzz.sh <target> [seconds] [libFuzzer options...]   e.g. tools/fuzz.sh FuzzWorldMapData 600
# It reads the committed seeds in tests/fuzz/corpus/<target>/ and writes new inputs only to
# build-fuzz/corpus/<target>/, crashes to build-fuzz/artifacts/<target>/. To keep a finding,
# add the crash file to the seed corpus and a test case for it.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
ensure_packages $ORVANE_BUILD_PACKAGES clang libclang-rt-14-dev

target=${1:?usage: tools/fuzz.sh <target> [seconds] [libFuzzer options...]}
seconds=${2:-60}
shift $(( $# >= 2 ? 2 : 1 ))
[ -d "tests/fuzz/corpus/$target" ] || { echo "no seed corpus tests/fuzz/corpus/$target" >&2; exit 2; }

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DORVANE_FUZZ=ON -DORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz --target "$target" --parallel 2

binary=$(find build-fuzz -type f -name "$target" -perm -u+x | head -n 1)
mkdir -p "build-fuzz/corpus/$target" "build-fuzz/artifacts/$target"
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
exec "$binary" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="build-fuzz/artifacts/$target/" "$@" \
  "build-fuzz/corpus/$target" "tests/fuzz/corpus/$target"
