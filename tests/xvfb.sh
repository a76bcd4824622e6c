# xvfb.sh - sourced by the window tests: start_xvfb WORK GEOMETRY starts a
# private X server and sets $xvfb (its pid) and $display; wait_for_window
# NAME finds a program's window; start_window_manager WORK starts openbox
# on it; require_tools "PACKAGES" TOOL... skips the test (exit 77) when a
# tool is missing. Xvfb picks a free
# display number itself and tells it on a descriptor, so tests can run side by
# side. It brings testlib.sh along (remove_work for the exit trap).
source "$(dirname "${BASH_SOURCE[0]}")/testlib.sh"
start_xvfb() {
  local work="$1" geometry="$2"
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  exec 3>&-
  for _ in $(seq 50); do [[ -s "$work/display" ]] && break; sleep 0.1; done
  display=":$(head -1 "$work/display")"
}

# wait_for_window NAME [SECONDS]: sets $window to the id of the window titled
# exactly NAME, waiting up to SECONDS (thirty) for it; empty when none appeared.
wait_for_window() {
  window=""
  for _ in $(seq $(( ${2:-30} * 10 ))); do
    window="$(xdotool search --name "^$1\$" 2>/dev/null | head -1)"
    [[ -n "$window" ]] && return
    sleep 0.1
  done
}

# start_window_manager WORK: openbox on $DISPLAY, its pid in $wm (log in
# WORK/openbox.log); false when it does not answer within ten seconds.
start_window_manager() {
  openbox >"$1/openbox.log" 2>&1 &
  wm=$!
  for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && return 0; sleep 0.1; done
  wmctrl -m >/dev/null 2>&1
}

# require_tools "PACKAGES" TOOL...: exits 77 (skipped), naming the Debian
# packages to install, when one of the tools cannot be found.
require_tools() {
  local packages="$1" tool; shift
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIPPED: $tool is not installed (install $packages)"
      exit 77
    fi
  done
}
