#!/usr/bin/env bash
# replay_memory.sh - the instant replay's memory, as rows of ./vgafx bench
# (under Xvfb): twirlix, the dearest picture to keep, in its own window for
# 40 s (the replay holds its last 30), then Ctrl+R. Printed: what the process
# holds before the save (VmRSS), its peak until the save is done (VmHWM, the
# kernel's high-water mark), their ratio, how long the save took and how many
# cores it kept busy (the process's CPU time from /proc over the save).
#
#   bench/replay_memory.sh [--quick] BIN_DIR DATA_ROOT    (--quick: 6 s, not 40)
#
# The replay is saved into a temporary folder, removed after. Without Xvfb or
# xdotool the rows say so (skipped) and the script ends with 0; a run that
# fails is said in the rows, and the script ends with 1.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
hold=40
[[ "${1:-}" == --quick ]] && { hold=6; shift; }
[[ $# -eq 2 ]] || { echo "usage: bench/replay_memory.sh [--quick] BIN_DIR DATA_ROOT" >&2; exit 2; }
bin_dir="$1" data_root="$2"
program=twirlix
source "$ROOT/tests/xvfb.sh"

echo
echo "| $program in its window under Xvfb, Ctrl+R after $hold s | memory (MB) | x held |"
echo "|---|---:|---:|"
ROWS=("held before Ctrl+R (VmRSS)" "peak until the replay is saved (VmHWM)" "the save")
not_measured() {  # STATUS WORD WHY
  local row
  for row in "${ROWS[@]}"; do echo "| $row | ($2: $3) | |"; done
  exit "$1"
}
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null 2>&1 || not_measured 0 skipped "$tool is not installed (./vgafx packages test)"
done
[[ -x "$bin_dir/$program" ]] || not_measured 0 skipped "$program is not built"

work="$(mktemp -d "${TMPDIR:-/tmp}"/vgafx-bench-replay-XXXXXX)"
xvfb="" prog=""
trap 'for p in $prog $xvfb; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done; rm -rf -- "$work"' EXIT

start_xvfb "$work" 1024x768x24
export DISPLAY="$display"
(cd "$data_root/$program" && VGAFX_SAVE_DIR="$work" exec "$bin_dir/$program" </dev/null >/dev/null 2>"$work/err") &
prog=$!
wait_for_window "$program" 30
[[ -n "$window" ]] || not_measured 1 failed "no window named $program appeared"
status_kb() { awk -v k="$1:" '$1 == k { print $2 }' "/proc/$prog/status" 2>/dev/null; }
ticks() { awk '{ print $14 + $15 }' "/proc/$prog/stat" 2>/dev/null || echo 0; }

sleep "$hold"
held="$(status_kb VmRSS)"
[[ -n "$held" ]] || not_measured 1 failed "$program ended before Ctrl+R"
c0="$(ticks)" t0="$(date +%s%N)"
xdotool key --window "$window" ctrl+r
saved=""
for _ in $(seq 1200); do  # two minutes at most
  grep -q "^vgafx: saved the replay " "$work/err" && { saved=1; break; }
  grep -q "^vgafx: cannot" "$work/err" && break
  kill -0 "$prog" 2>/dev/null || break
  sleep 0.1
done
c1="$(ticks)" t1="$(date +%s%N)"
peak="$(status_kb VmHWM)"
[[ -n "$saved" && -n "$peak" ]] ||
  not_measured 1 failed "the replay was not saved: $(grep -m1 '^vgafx: cannot' "$work/err" || echo "no word from $program")"
awk -v held="$held" -v peak="$peak" -v ticks="$(( c1 - c0 ))" -v hz="$(getconf CLK_TCK)" -v ns="$(( t1 - t0 ))" 'BEGIN {
  s = ns / 1e9
  printf "| held before Ctrl+R (VmRSS) | %.0f | 1.00 |\n", held / 1024
  printf "| peak until the replay is saved (VmHWM) | %.0f | %.2f |\n", peak / 1024, peak / held
  printf "| the save: %.1f s, %.1f cores busy | | |\n", s, ticks / hz / s
}'
