#!/usr/bin/env bash
# Builds one fuzz target as a libFuzzer binary with Debian's clang (ASan + UBSan) in its own
# build folder, build-fuzz/, and runs it for a while.
#   tools/fuzz.sh <target> [seconds] [libFuzzer options...]   e.g. tools/fuzz.sh FuzzWorldMapData 600
# It reads the committed seeds in tests/fuzz/corpus/<target>/ and writes new inputs only to
# build-fuzz/corpus/<target>/, crashes to build-fuzz/artifacts/<target>/. An input that takes
# 20 seconds counts as a crash. To keep a finding, add the crash file to the seed corpus and a
# test case for it.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
ensure_packages $ORVANE_BUILD_PACKAGES clang libclang-rt-14-dev

target=${1:?usage: tools/fuzz.sh <target> [seconds] [libFuzzer options...]}
seconds=${2:-60}
shift $(( $# >= 2 ? 2 : 1 ))
[ -d "tests/fuzz/corpus/$target" ] || { echo "no seed corpus tests/fuzz/corpus/$target" >&2; exit 2; }

# FUZZ_NO_BUILD=1: the binary is built already (tools/fuzz-all.sh builds before it runs two).
if [ -z "${FUZZ_NO_BUILD:-}" ]; then
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DORVANE_FUZZ=ON -DORVANE_BUILD_BENCH=OFF >/dev/null
  cmake --build build-fuzz --target "$target" --parallel 2
fi

binary=$(find build-fuzz -type f -name "$target" -perm -u+x | head -n 1)
mkdir -p "build-fuzz/corpus/$target" "build-fuzz/artifacts/$target"
# A target's own libFuzzer options (e.g. -max_len for inputs longer than the default), one a
# line, in tests/fuzz/<target>.options; options given here come after them and win.
options=()
if [ -f "tests/fuzz/$target.options" ]; then
  while read -r option; do
    [ -n "$option" ] && [ "${option#\#}" = "$option" ] && options+=("$option")
  done < "tests/fuzz/$target.options"
fi
# Targets that write files work in a memory file system when there is one.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Leaks inside the system libraries Qt loads (fontconfig) are not ours, as in the tests.
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
exec "$binary" -max_total_time="$seconds" -print_final_stats=1 -timeout=20 \
  -artifact_prefix="build-fuzz/artifacts/$target/" "${options[@]}" "$@" \
  "build-fuzz/corpus/$target" "tests/fuzz/corpus/$target"
