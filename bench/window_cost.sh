#!/usr/bin/env bash
# window_cost.sh - what the window costs, as rows of ./vgafx bench (under
# Xvfb): phongbump, a 70 Hz program, full screen at 1920 x 1080 and at
# 3840 x 2160, in its own window and under the viewer, with the status line
# and the inspector off and then on (Ctrl+O, Ctrl+I). Each figure is a
# process's CPU time from /proc over a fixed span, as percent of one core:
# the program's, the viewer's and its engine's, and the X server's, which
# takes the pictures; then the ratio with the overlays to without.
#
#   bench/window_cost.sh [--quick] BIN_DIR DATA_ROOT
#
# Each size gets a private X server of its own (Xvfb -displayfd) and openbox
# for full screen. Without Xvfb, xdotool or openbox the rows say so (skipped)
# and the script ends with 0; a run that does not come up is said in its
# rows, and the script ends with 1.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
settle=2 span=5
[[ "${1:-}" == --quick ]] && { settle=1 span=1; shift; }
[[ $# -eq 2 ]] || { echo "usage: bench/window_cost.sh [--quick] BIN_DIR DATA_ROOT" >&2; exit 2; }
bin_dir="$1" data_root="$2"
program=phongbump
SIZES=(1920x1080 3840x2160)
source "$ROOT/tests/xvfb.sh"

echo
echo "| window: $program full screen under Xvfb, % of a core over $span s | overlays off | Ctrl+O and Ctrl+I on | on / off |"
echo "|---|---:|---:|---:|"
row_names() {  # SIZE: the rows of one size, in their order
  local size="${1/x/ × }"
  echo "$size, its own window: $program"
  echo "$size, its own window: the X server"
  echo "$size, the viewer: vgafx-viewer"
  echo "$size, the viewer: $program (its engine)"
  echo "$size, the viewer: the X server"
}
skip_all() {  # WHY
  local size name
  for size in "${SIZES[@]}"; do
    while read -r name; do echo "| $name | (skipped: $1) | | |"; done < <(row_names "$size")
  done
  exit 0
}
for tool in Xvfb xdotool openbox wmctrl; do
  command -v "$tool" >/dev/null 2>&1 || skip_all "$tool is not installed (./vgafx packages test)"
done
[[ -x "$bin_dir/$program" && -x "$bin_dir/vgafx-viewer" ]] || skip_all "$program or vgafx-viewer is not built"

work="$(mktemp -d "${TMPDIR:-/tmp}"/vgafx-bench-window-XXXXXX)"
xvfb="" wm="" started=""
stop_started() {  # the processes this script started, by their ids
  local pid
  for pid in $started $wm $xvfb; do kill "$pid" 2>/dev/null; done
  for pid in $started $wm $xvfb; do wait "$pid" 2>/dev/null; done
  started="" wm="" xvfb=""
}
trap 'stop_started; rm -rf -- "$work"' EXIT

hz="$(getconf CLK_TCK)"
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
now_ns() { date +%s%N; }

# measure PID...: sets spent[i], the percent of a core each process used over the span.
spent=()
measure() {
  local before=() after=() pid t0 t1 i
  for pid in "$@"; do before+=("$(ticks "$pid")"); done
  t0="$(now_ns)"; sleep "$span"; t1="$(now_ns)"
  for pid in "$@"; do after+=("$(ticks "$pid")"); done
  spent=()
  for i in "${!before[@]}"; do
    spent+=("$(awk -v d="$(( ${after[$i]} - ${before[$i]} ))" -v hz="$hz" -v ns="$(( t1 - t0 ))" \
      'BEGIN { printf "%.1f", d * 100 / hz / (ns / 1e9) }')")
  done
}

# rows NAME... : one line per process of the last two measurements (off, on).
print_rows() {  # OFF_LIST ON_LIST NAME...
  local -a off=($1) on=($2); shift 2
  local i=0 name
  for name in "$@"; do
    awk -v n="$name" -v a="${off[$i]}" -v b="${on[$i]}" \
      'BEGIN { printf "| %s | %s | %s | %s |\n", n, a, b, (a > 0 ? sprintf("%.2f", b / a) : "-") }'
    i=$(( i + 1 ))
  done
}

# run_case SIZE WHERE: starts the program full screen (own or viewer), measures
# it with the overlays off and on, prints its rows and stops it.
status=0
run_case() {
  local size="$1" where="$2" launcher=() names=() pids=() window="" w h
  mapfile -t names < <(row_names "$size")
  if [[ "$where" == own ]]; then names=("${names[@]:0:2}"); else names=("${names[@]:2:3}"); launcher=("$bin_dir/vgafx-viewer" run); fi
  (cd "$data_root/$program" && VGAFX_FULLSCREEN=1 exec "${launcher[@]}" "$bin_dir/$program" </dev/null >/dev/null 2>"$work/err") &
  local first=$!
  started="$first"
  wait_for_window "$program" 30
  read -r w h < <(xdotool getwindowgeometry "$window" 2>/dev/null | awk '/Geometry/ { split($2, g, "x"); print g[1], g[2] }')
  if [[ -z "$window" || "${w:-}x${h:-}" != "$size" ]]; then
    local why="no full-screen window (${w:-none}x${h:-none})"
    for name in "${names[@]}"; do echo "| $name | (failed: $why) | | |"; done
    status=1
    kill "$first" 2>/dev/null; wait "$first" 2>/dev/null; started=""
    return
  fi
  pids=("$first")
  if [[ "$where" == viewer ]]; then
    local engine
    engine="$(pgrep -P "$first" | head -1)"
    pids+=("${engine:-0}")
    started="$first ${engine:-}"
  fi
  pids+=("$xvfb")
  sleep "$settle"
  measure "${pids[@]}"; local off="${spent[*]}"
  xdotool key --window "$window" ctrl+o ctrl+i
  sleep "$settle"
  measure "${pids[@]}"; local on="${spent[*]}"
  print_rows "$off" "$on" "${names[@]}"
  local pid
  for pid in $started; do kill "$pid" 2>/dev/null; done
  for pid in $started; do wait "$pid" 2>/dev/null; done
  started=""
}

for size in "${SIZES[@]}"; do
  start_xvfb "$work" "${size}x24"
  export DISPLAY="$display"
  if ! start_window_manager "$work"; then
    while read -r name; do echo "| $name | (failed: openbox did not start) | | |"; done < <(row_names "$size")
    status=1
  else
    run_case "$size" own
    run_case "$size" viewer
  fi
  stop_started
done
exit $status
