#!/usr/bin/env bash
# start_time.sh - the entry point's start against the program's own, as rows
# of ./vgafx bench: `./vgafx run volblob --headless --frames 1` and
# build/bin/volblob with the same settings, each the median of several runs
# (taken in turn, so a busy moment of the machine falls on both), and their
# ratio.
#
#   bench/start_time.sh [--quick] BIN_DIR DATA_ROOT
#
# The runs use the data folder DATA_ROOT/volblob (the entry point is given
# VGAFX_DATA=DATA_ROOT); their output is dropped. Ends with 1 when a run fails.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs=7
[[ "${1:-}" == --quick ]] && { runs=3; shift; }
[[ $# -eq 2 ]] || { echo "usage: bench/start_time.sh [--quick] BIN_DIR DATA_ROOT" >&2; exit 2; }
bin_dir="$1" data_root="$2"
program=volblob

# elapsed_ms COMMAND...: runs it, its output dropped; prints its wall time in
# milliseconds, or fails with the command.
elapsed_ms() {
  local t0 t1
  t0="$(date +%s%N)"
  "$@" </dev/null >/dev/null 2>&1 || return 1
  t1="$(date +%s%N)"
  echo $(( (t1 - t0) / 1000 ))
}
entry_point() { VGAFX_DATA="$data_root" "$ROOT/vgafx" run "$program" --headless --frames 1; }
binary() { (cd "$data_root/$program" && VGAFX_HEADLESS=1 VGAFX_FRAMES=1 exec "$bin_dir/$program"); }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

echo
echo "| start: $program headless, one frame | median of $runs (ms) | x the binary |"
echo "|---|---:|---:|"
entry_times=() binary_times=() failed=""
for _ in $(seq "$runs"); do
  if us="$(elapsed_ms entry_point)"; then entry_times+=("$us"); else failed="./vgafx run"; fi
  if us="$(elapsed_ms binary)"; then binary_times+=("$us"); else failed="build/bin/$program"; fi
done
if [[ -n "$failed" ]]; then
  echo "| (failed: $failed $program --headless --frames 1 did not end with 0) | | |"
  exit 1
fi
binary_us="$(printf '%s\n' "${binary_times[@]}" | median)"
entry_us="$(printf '%s\n' "${entry_times[@]}" | median)"
awk -v b="$binary_us" -v e="$entry_us" -v p="$program" 'BEGIN {
  printf "| build/bin/%s (VGAFX_HEADLESS=1 VGAFX_FRAMES=1) | %.1f | 1.00 |\n", p, b / 1e3
  printf "| ./vgafx run %s --headless --frames 1 | %.1f | %.2f |\n", p, e / 1e3, (b > 0 ? e / b : 0)
}'
