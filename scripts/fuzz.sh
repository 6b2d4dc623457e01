#!/usr/bin/env bash
# Runs every fuzz target of the fuzz preset for the given seconds each
# (default 60) and prints the executions each one made. The targets run
# FUZZ_JOBS at a time (default: one a core); each is a single process on one
# core, so two at once on two cores still get their whole time each.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${FUZZ_JOBS:-$(nproc)}
dir=build/fuzz/tests/fuzz
shopt -s nullglob
targets=()
for t in "$dir"/fuzz_*; do
  [ -x "$t" ] && [ -f "$t" ] && targets+=("$t")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets built"
  exit 0
fi

# One target; its verdict goes to its .result file, read in order below.
fuzz_one() {
  local t=$1 name corpus seeds log
  name=$(basename "$t")
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus"
  seeds=tests/fuzz/seeds/${name#fuzz_}
  [ -d "$seeds" ] || seeds=
  log=build/fuzz/$name.log
  if "$t" -max_total_time="$seconds" -print_final_stats=1 "$corpus" $seeds >"$log" 2>&1; then
    echo "$name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs, no finding" \
      >"$log.result"
  else
    { echo "$name: FINDING, see $log"; tail -30 "$log"; } >"$log.result"
    return 1
  fi
}

status=0
running=0
for t in "${targets[@]}"; do
  if [ $running -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  rm -f "build/fuzz/$(basename "$t").log.result"
  fuzz_one "$t" &
  running=$((running + 1))
done
while [ $running -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
for t in "${targets[@]}"; do
  cat "build/fuzz/$(basename "$t").log.result" 2>/dev/null || { echo "$(basename "$t"): no result"; status=1; }
done
exit $status
