#!/usr/bin/env bash
# Runs every fuzz target (or those named) with tools/fuzz.sh for the same time each, two at a
# time, and prints one line per target: executions, seconds, and whether it found something.
#   tools/fuzz-all.sh <seconds> [target...]      e.g. tools/fuzz-all.sh 1800
# FUZZ_RUNS=<n> also ends each run after n executions (whichever comes first); FUZZ_PARALLEL
# sets how many run at once.
# The full output of each run is kept in build-fuzz/logs/<target>.log.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:?usage: tools/fuzz-all.sh <seconds> [target...]}
shift
if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(sed -n 's/^orvane_add_fuzz_target(\([A-Za-z0-9_]*\).*/\1/p' tests/fuzz/CMakeLists.txt)
fi
parallel=${FUZZ_PARALLEL:-2}
mkdir -p build-fuzz/logs

# Build every binary first, one build at a time (tools/fuzz.sh with 0 seconds only builds).
for t in "${targets[@]}"; do
  tools/fuzz.sh "$t" 1 -runs=0 > "build-fuzz/logs/$t.build.log" 2>&1 \
    || { echo "$t: build failed, see build-fuzz/logs/$t.build.log" >&2; exit 1; }
done

run() {
  local t=$1
  local limit=()
  [ -n "${FUZZ_RUNS:-}" ] && limit=(-runs="$FUZZ_RUNS")
  if FUZZ_NO_BUILD=1 tools/fuzz.sh "$t" "$seconds" "${limit[@]}" > "build-fuzz/logs/$t.log" 2>&1; then
    result=clean
  else
    result="FOUND SOMETHING (see build-fuzz/logs/$t.log and build-fuzz/artifacts/$t/)"
  fi
  local runs time
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build-fuzz/logs/$t.log" | tail -n 1)
  time=$(sed -n 's/.*Done \([0-9]*\) runs in \([0-9]*\) second.*/\2/p' "build-fuzz/logs/$t.log" | tail -n 1)
  printf '%-20s %12s executions %6s s  %s\n' "$t" "${runs:-?}" "${time:-?}" "$result"
}

for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do
    wait -n || true
  done
  run "$t" &
done
wait
