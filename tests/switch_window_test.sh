#!/usr/bin/env bash
# switch_window_test.sh ROOT - switching in the viewer's one window, under a
# window manager (openbox on a private Xvfb): from the menu to a program and
# back, and from one program of the show to the next, the window's last
# picture of one and its first picture of the next are less than 0.2 s
# apart (the viewer notes both, VGAFX_VIEWER_TIMES), the window is never
# hidden or unmapped meanwhile, and it is the same X window throughout.
# Exits 77 (skipped) when a tool is missing.
set -u
root="$(cd "$1" && pwd)"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
require_tools "xvfb openbox wmctrl xdotool x11-utils" Xvfb openbox wmctrl xdotool xwininfo
[[ -x "$root/build/bin/vgafx-viewer" ]] || { echo "SKIPPED: vgafx-viewer is not built (libsdl2-ttf-dev)"; exit 77; }

work="$(mktemp -d "${TMPDIR:-/tmp}"/vgafx-switch-XXXXXX)"
run="" sampler="" wm=""
trap 'status=$?; kill $run $sampler "$wm" "$xvfb" 2>/dev/null; wait 2>/dev/null; remove_work $status "$work"' EXIT
start_xvfb "$work" 1024x768x24
export DISPLAY="$display"
unset VGAFX_HEADLESS VGAFX_WINDOW VGAFX_WINDOW_OUT VGAFX_SCALE VGAFX_FULLSCREEN WAYLAND_DISPLAY
export VGAFX_DATA="$work/data"
start_window_manager "$work" || { echo "FAIL: the window manager did not start"; exit 1; }
failed=0
fail() { echo "FAIL: $*"; failed=1; }
key() { xdotool windowactivate --sync "$1" 2>/dev/null; sleep 0.3; xdotool key "$2"; }
# Every 20 ms until stopped: a line in WORK/NAME.unmapped whenever WINDOW is not viewable.
watch_map() {  # NAME WINDOW
  while :; do
    xwininfo -id "$2" 2>/dev/null | grep -q 'Map State: IsViewable' || echo "$(date +%s.%N)" >>"$work/$1.unmapped"
    sleep 0.02
  done &
  sampler=$!
}
stop_watch() { kill "$sampler" 2>/dev/null; wait "$sampler" 2>/dev/null; sampler=""; }
wait_end() {  # up to 60 s for the command to end
  for _ in $(seq 600); do kill -0 "$run" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$run" 2>/dev/null && { fail "$1 did not end"; kill -TERM "$run"; }
  wait "$run" 2>/dev/null
  run=""
}
# Each switch of the times file: "FROM -> TO MS"; fails one over 200 ms, and a hidden window.
check_switches() {  # NAME WANT_COUNT
  local times="$work/$1.times" switches
  switches="$(awk '$2 == "last" { t = $1; from = $3 }
                   $2 == "first" && from != "" { printf "%s -> %s %.1f\n", from, $3, ($1 - t) / 1e6; from = "" }' "$times")"
  echo "$1: $(tr '\n' ';' <<<"$switches")"
  [[ $(grep -c . <<<"$switches") -ge $2 ]] || fail "$1: $2 switches expected, the viewer noted: $(cat "$times")"
  while read -r from _ to ms; do
    [[ -n "$from" ]] || continue
    awk -v ms="$ms" 'BEGIN { exit !(ms < 200) }' || fail "$1: $from -> $to took $ms ms"
  done <<<"$switches"
  # Hidden before the last switch (the window closes at the end).
  local hidden
  hidden="$(awk '$2 == "hidden" { h = h " " $1 } $2 == "first" { seen = h } END { print seen }' "$times")"
  [[ -z "$hidden" ]] || fail "$1: the window was hidden at$hidden"
  [[ -s "$work/$1.unmapped" ]] && fail "$1: the window was not viewable $(wc -l <"$work/$1.unmapped") times"
}

# The menu, flatblob picked from it, back to the menu, and out.
VGAFX_VIEWER_TIMES="$work/menu.times" "$root/vgafx" menu </dev/null >"$work/menu.log" 2>&1 &
run=$!
wait_for_window "vgafx menu: flatblob" 120
if [[ -z "$window" ]]; then
  fail "no menu window"
else
  menu="$window"
  watch_map menu "$menu"
  sleep 1
  key "$menu" Return
  wait_for_window flatblob 30
  [[ "$window" == "$menu" ]] || fail "flatblob is in another window ($window, the menu's $menu)"
  sleep 2
  key "$menu" space
  wait_for_window "vgafx menu: flatblob" 30
  [[ "$window" == "$menu" ]] || fail "the menu came back in another window ($window, before $menu)"
  sleep 1
  stop_watch
  key "$menu" Escape
  wait_end "the menu"
  check_switches menu 2
fi

# The show: flatblob, dotwave, flatblob, two seconds each.
VGAFX_VIEWER_TIMES="$work/show.times" "$root/vgafx" show --seconds 2 --programs flatblob,dotwave,flatblob \
  >"$work/show.log" 2>&1 &
run=$!
wait_for_window flatblob 120
if [[ -z "$window" ]]; then
  fail "no show window"
else
  first="$window"
  watch_map show "$first"
  wait_for_window dotwave 30
  [[ "$window" == "$first" ]] || fail "dotwave is in another window ($window, flatblob's $first)"
  # Watched until the third program's first picture (the window closes after it).
  for _ in $(seq 300); do [[ $(grep -c ' first ' "$work/show.times") -ge 3 ]] && break; sleep 0.1; done
  stop_watch
  wait_end "the show"
  check_switches show 2
fi
[[ $failed -eq 0 ]] || { cat "$work/menu.log" "$work/show.log"; exit 1; }
echo "one window; every switch under 0.2 s"
