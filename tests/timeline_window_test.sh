#!/usr/bin/env bash
# timeline_window_test.sh BIN_DIR CASE - back and forth through a run in the
# viewer's window (openbox on a private Xvfb).
#   lumaric  40 s with a space at 10 s, paused; Shift+Ctrl+, 25 times goes
#            back about 25 s, where F12 saves exactly the headless capture of
#            that frame (a replay of the run's session); Pause plays on from
#            there and a space 3 s later; every frame of the run after the
#            resume (its capture) is the headless replay's of the session,
#            which holds the first space, the new one and nothing of the
#            history dropped; nothing of the run is left when it has ended
#   memory   twirlix at sixteen times the speed for 10 minutes of program
#            time: the viewer and every process of the run together stay
#            within 512 MB (proportional set size); Home then shows frame 1;
#            End and Pause play on, and Esc ends it with nothing of it left
#   replay   a saved flatblob session of 700 frames (--replay) opens paused at
#            its last frame with all of it on the timeline: Home and five
#            seconds on show exactly the headless captures of those frames;
#            Pause plays the session on from there in real time to its end
# Exits 77 (skipped) when a tool is missing.
set -u
bin_dir="$(cd "$1" && pwd)"
case_name="$2"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
require_tools "xvfb openbox wmctrl xdotool" Xvfb openbox wmctrl xdotool

work="$(mktemp -d "${TMPDIR:-/tmp}"/vgafx-timeline-XXXXXX)"
viewer=""
trap 'status=$?; [[ -n "$viewer" ]] && kill "$viewer" 2>/dev/null; kill "$wm" "$xvfb" 2>/dev/null; wait 2>/dev/null; remove_work $status "$work"' EXIT
start_xvfb "$work" 1024x768x24
export DISPLAY="$display"
unset VGAFX_HEADLESS VGAFX_SAVE_DIR VGAFX_LAUNCHER VGAFX_SHOW_CONTROL VGAFX_WINDOW VGAFX_WINDOW_OUT VGAFX_SCALE \
  VGAFX_KEYS VGAFX_FRAMES VGAFX_RECORD VGAFX_CAPTURE VGAFX_REPLAY VGAFX_TIMELINE
start_window_manager "$work" || { echo "FAIL: the window manager did not start"; exit 1; }

fail() {
  echo "FAIL: $*"
  echo "--- the viewer's standard error"
  tail -20 "$work/err" 2>/dev/null
  exit 1
}
press() { xdotool key --clearmodifiers "$@"; }

# launch NAME VAR=VALUE...: the viewer showing NAME in $work/data, in the
# background ($viewer); its window $window, the run's first process $engine.
launch() {
  local name="$1"
  shift
  mkdir -p "$work/data" "$work/shots"
  if [[ -x "$bin_dir/datagen-$name" ]]; then "$bin_dir/datagen-$name" "$work/data" >/dev/null; fi
  (cd "$work/data" && exec env VGAFX_SAVE_DIR="$work/shots" VGAFX_SCREENSHOT=raw "$@" \
    "$bin_dir/vgafx-viewer" run "$bin_dir/$name" </dev/null >"$work/out" 2>"$work/err") &
  viewer=$!
  wait_for_window "$name"
  [[ -n "$window" ]] || fail "no window named $name appeared"
  engine="$(pgrep -P "$viewer" | head -1)"
  [[ -n "$engine" ]] || fail "the viewer runs no program"
  xdotool windowactivate --sync "$window" 2>/dev/null
}

# screenshot: F12, and the number of the frame it saved in $frame, its file in $shot.
shots=0
screenshot() {
  shots=$((shots + 1))
  press F12
  for _ in $(seq 100); do
    [[ "$(grep -c '^vgafx: saved .* (frame ' "$work/err")" -ge "$shots" ]] && break
    sleep 0.1
  done
  local line
  line="$(grep '^vgafx: saved .* (frame ' "$work/err" | sed -n "${shots}p")"
  [[ -n "$line" ]] || fail "F12 saved nothing"
  shot="$(sed 's/^vgafx: saved \(.*\) (frame [0-9]*)$/\1/' <<<"$line")"
  frame="$(sed 's/.*(frame \([0-9]*\))$/\1/' <<<"$line")"
}

# ends SECONDS: waits for the viewer to end; false when it has not.
ends() {
  for _ in $(seq $(($1 * 10))); do kill -0 "$viewer" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$viewer" 2>/dev/null && return 1
  wait "$viewer"
  status=$?
  viewer=""
}

# Nothing of a run outlives it.
nothing_left() {
  sleep 0.5
  local left
  left="$(pgrep -f "^$bin_dir/$1" | tr '\n' ' ')"
  [[ -z "$left" ]] || fail "processes of the run are left: $left"
}

case "$case_name" in
  lumaric)
    launch lumaric VGAFX_SESSION="$work/run.session" VGAFX_CAPTURE="$work/window"
    sleep 10
    press space
    sleep 30
    press Pause
    sleep 0.5
    screenshot
    live=$frame
    for _ in $(seq 25); do press shift+ctrl+comma; sleep 0.05; done
    sleep 1
    screenshot
    back=$frame
    back_shot="$shot"
    echo "paused at frame $live; 25 seconds back: frame $back"
    # lumaric shows 15-20 frames a second (70 at most): 25 s are 375-500 frames.
    ((live - back >= 250 && live - back <= 1760)) || fail "25 seconds back went from $live to $back"
    press Pause
    sleep 3
    press space
    sleep 3
    press Escape
    ends 30 || fail "lumaric did not end after its Esc"
    [[ "$status" == 0 ]] || fail "the viewer ended with status $status"
    nothing_left lumaric
    [[ -s "$work/run.session" ]] || fail "no session was written"
    # Headless, the session gives the frames the window showed.
    (cd "$work/data" && VGAFX_HEADLESS=1 VGAFX_REPLAY="$work/run.session" VGAFX_CAPTURE="$work/headless" \
      "$bin_dir/lumaric" >/dev/null 2>"$work/replay.err") || fail "the headless replay failed: $(cat "$work/replay.err")"
    cmp -s "$back_shot" "$(printf '%s/headless/frame-%06d.png' "$work" "$back")" ||
      fail "the screenshot of frame $back is not the headless capture of that frame"
    last="$(ls "$work/headless" | tail -1 | tr -dc 0-9 | sed 's/^0*//')"
    ((last > back + 60)) || fail "the resumed run ended at frame $last, too soon after $back"
    for ((f = back + 1; f <= last; ++f)); do
      name="$(printf 'frame-%06d.png' "$f")"
      cmp -s "$work/window/$name" "$work/headless/$name" || fail "after the resume, frame $f differs from the replay's"
    done
    echo "frames $((back + 1))-$last after the resume are the headless replay's"
    # The session: the space at 10 s, the one after the resume, none between.
    mapfile -t spaces < <(awk '$1 == "k" && $3 == 32 { print $2 }' "$work/run.session")
    [[ "${#spaces[@]}" == 2 ]] || fail "the session holds ${#spaces[@]} spaces, not 2: ${spaces[*]}"
    ((spaces[0] < back && spaces[1] > back + 20)) || fail "the spaces came at polls ${spaces[*]} (resumed at $back)"
    ;;
  memory)
    launch twirlix
    sleep 1
    for _ in 1 2 3 4; do press ctrl+equal; sleep 0.1; done
    most=0
    frame=0
    # 10 minutes of program time are 42000 frames at 70 Hz.
    for _ in $(seq 600); do
      sleep 2
      kill -0 "$viewer" 2>/dev/null || fail "the viewer ended"
      pss=0
      for pid in "$viewer" $(pgrep -g "$engine"); do
        kb="$(awk '/^Pss:/ { print $2 }' "/proc/$pid/smaps_rollup" 2>/dev/null)"
        pss=$((pss + ${kb:-0}))
      done
      ((pss > most)) && most=$pss
      screenshot
      ((frame >= 42000)) && break
    done
    echo "at frame $frame: $(pgrep -g "$engine" | wc -l) processes; at most $((most / 1024)) MB with the viewer"
    ((frame >= 42000)) || fail "twirlix reached frame $frame only"
    ((most <= 512 * 1024)) || fail "the run took $((most / 1024)) MB"
    press Pause
    sleep 0.5
    press Home
    sleep 1
    screenshot
    [[ "$frame" == 1 ]] || fail "Home showed frame $frame, not the first"
    press End  # the live frame again; a paused program sees no key
    sleep 0.3
    press Pause
    press Escape
    for _ in $(seq 200); do kill -0 "$engine" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$engine" 2>/dev/null && fail "twirlix did not end after its Esc"
    nothing_left twirlix
    # It ends with status 1, as it always did: the window says so until Esc.
    press Escape
    ends 10 || fail "the viewer did not end after the line was dismissed"
    ;;
  replay)
    mkdir -p "$work/data"
    (cd "$work/data" && VGAFX_HEADLESS=1 VGAFX_FRAMES=700 VGAFX_SESSION="$work/saved.session" \
      VGAFX_CAPTURE="$work/headless" "$bin_dir/flatblob" >/dev/null 2>&1) || fail "the session was not recorded"
    launch flatblob VGAFX_REPLAY="$work/saved.session"
    sleep 2
    screenshot
    [[ "$frame" == 700 ]] || fail "the replay opened at frame $frame, not its last (700)"
    press Home
    sleep 0.5
    screenshot
    [[ "$frame" == 1 ]] || fail "Home showed frame $frame"
    cmp -s "$shot" "$work/headless/frame-000001.png" || fail "frame 1 is not the headless capture's"
    for _ in 1 2 3 4 5; do press shift+ctrl+period; sleep 0.05; done
    sleep 0.5
    screenshot
    ((frame >= 340 && frame <= 360)) || fail "five seconds on from frame 1 is frame $frame"
    cmp -s "$shot" "$(printf '%s/headless/frame-%06d.png' "$work" "$frame")" ||
      fail "frame $frame is not the headless capture's"
    from=$frame
    started=$SECONDS
    press Pause
    ends 30 || fail "the replay did not end"
    [[ "$status" == 0 ]] || fail "the viewer ended with status $status"
    ((SECONDS - started >= 3)) || fail "the rest of the session was not played in real time"
    echo "played on from frame $from to the session's end in $((SECONDS - started)) s"
    nothing_left flatblob
    ;;
  *) fail "unknown case $case_name" ;;
esac
echo PASS
