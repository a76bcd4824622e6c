#!/usr/bin/env bash
# viewer_window_test.sh BIN_DIR CASE - the viewer under a window manager
# (openbox on a private Xvfb), showing a program that runs as its engine.
#   kill    the engine killed with SIGKILL: the window stays, one line says
#           so (in the window and on stderr); Esc ends the viewer with 137
#   record  the engine killed with SIGKILL while F9 records: the viewer finishes
#           the file with the last frame the program made and says so, the
#           window shows the end line, and Ctrl+R then saves the program's
#           last seconds; both files are whole, each a stretch of the
#           program's frames as a headless run makes them
#   hang    the engine's processes stopped (SIGSTOP): after 5 s without a frame the
#           viewer ends it and says so; a click ends the viewer
#   data    volblob on a short texture.pal: its own error line is the line,
#           the viewer's status is the program's
#   text    lumaric: its title screen and, after Esc, its credits drawn in
#           the window in the console font; status 0; one window throughout
#   show    the show of lumaric, volblob and flatblob in full screen: one
#           window from the first to the last, titled by each in turn and
#           in full screen throughout; lumaric's credits
#           drawn in it after the show's Esc, and lumaric ends with status 0
#   screenshot  F12 with VGAFX_SCREENSHOT=window: the picture as the viewer's
#           window shows it, at its size there, saved and named as a
#           program's own window saves it
#   cpu     at 1920 x 1080 in full screen, the viewer showing flatblob uses
#           no more of a core than flatblob's own window (a margin for noise)
# Exits 77 (skipped) when a tool is missing.
set -u
bin_dir="$(cd "$1" && pwd)"
case_name="$2"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
require_tools "xvfb openbox wmctrl xdotool imagemagick" Xvfb openbox wmctrl xdotool import convert
[[ "$case_name" == record ]] && require_tools "ffmpeg" ffprobe ffmpeg

work="$(mktemp -d "${TMPDIR:-/tmp}"/vgafx-viewer-XXXXXX)"
viewer=""
trap 'status=$?; kill $viewer "$wm" "$xvfb" 2>/dev/null; wait 2>/dev/null; remove_work $status "$work"' EXIT
screen=1024x768x24
[[ "$case_name" == cpu ]] && screen=1920x1080x24
start_xvfb "$work" "$screen"
export DISPLAY="$display"
unset VGAFX_HEADLESS VGAFX_SAVE_DIR VGAFX_LAUNCHER VGAFX_SHOW_CONTROL VGAFX_WINDOW VGAFX_WINDOW_OUT VGAFX_SCALE
start_window_manager "$work" || { echo "FAIL: the window manager did not start"; exit 1; }

failed=0
fail() { echo "FAIL: $*"; failed=1; }

# launch NAME: the viewer showing NAME in its data folder ($work/data-NAME),
# in the background ($viewer); its window is $window, the engine's pid $engine.
launch() {
  local name="$1" data="$work/data-$1"
  if [[ ! -d "$data" ]]; then
    mkdir -p "$data"
    if [[ -x "$bin_dir/datagen-$name" ]]; then "$bin_dir/datagen-$name" "$data" >/dev/null; fi
  fi
  (cd "$data" && exec "$bin_dir/vgafx-viewer" run "$bin_dir/$name" </dev/null >"$work/out" 2>"$work/err") &
  viewer=$!
  wait_for_window "$name"
  [[ -n "$window" ]] || { fail "no window named $name appeared"; cat "$work/err"; exit 1; }
  engine="$(pgrep -P "$viewer" | head -1)"  # none when the program has ended already
  xdotool windowactivate --sync "$window" 2>/dev/null
}

# grey_share: the share (0-1) of the window's pixels in the text screen's
# light grey, from a screenshot of the window.
grey_share() {
  import -window "$window" "$work/shot.png" 2>/dev/null || { echo 0; return; }
  convert "$work/shot.png" -fill black +opaque "#AAAAAA" -fill white -opaque "#AAAAAA" \
    -colorspace gray -format "%[fx:mean]" info:
}

# until_grey SECONDS: waits for text in the window; false when none came.
until_grey() {
  for _ in $(seq $(( $1 * 5 ))); do
    awk -v s="$(grey_share)" 'BEGIN { exit !(s > 0.001) }' && return 0
    sleep 0.2
  done
  return 1
}

# ends SECONDS: waits for the viewer to end; $status is its exit status or "running".
ends() {
  for _ in $(seq $(( $1 * 10 ))); do kill -0 "$viewer" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$viewer" 2>/dev/null; then status=running; return; fi
  wait "$viewer"; status=$?
  viewer=""
}

# same_window: the viewer's window is still the one it opened.
same_window() {
  local now
  now="$(xdotool search --name "^$1\$" 2>/dev/null | head -1)"
  [[ "$now" == "$window" ]] || fail "$2: the window changed ($window, now '${now}')"
}

case "$case_name" in
  kill|hang)
    launch flatblob
    [[ -n "$engine" ]] || { fail "$case_name: the viewer runs no engine"; exit 1; }
    sleep 1
    awk -v s="$(grey_share)" 'BEGIN { exit !(s < 0.001) }' || fail "$case_name: text on the window before the end"
    if [[ "$case_name" == kill ]]; then
      kill -KILL "$engine"
      expected="flatblob ended with signal 9"
      until_grey 5 || fail "kill: no line in the window"
    else
      kill -STOP -- -"$engine"  # the run's processes (its group), all of them
      expected="flatblob stopped answering (no frame for 5 s) and was ended"
      sleep 3
      ends 0
      [[ "$status" == running ]] || fail "hang: the viewer ended before 5 s without frames ($status)"
      until_grey 8 || fail "hang: no line in the window"
    fi
    grep -qxF "vgafx: $expected" "$work/err" || { fail "$case_name: stderr does not say '$expected'"; cat "$work/err"; }
    same_window flatblob "$case_name"
    ends 1
    [[ "$status" == running ]] || fail "$case_name: the viewer did not wait for the user ($status)"
    if [[ "$case_name" == kill ]]; then
      xdotool key Escape
    else
      xdotool mousemove --window "$window" 50 50 click 1
    fi
    ends 5
    [[ "$status" == 137 ]] || fail "$case_name: the viewer ended with $status, expected 137"
    ;;
  record)
    # flatblob's frames follow from their number: a headless run's are the frames of any run.
    VGAFX_HEADLESS=1 VGAFX_FRAMES=1400 VGAFX_RECORD="$work/all.mkv" VGAFX_RECORD_SIZE=raw "$bin_dir/flatblob" \
      </dev/null >/dev/null 2>&1 || fail "record: the headless run failed"
    frame_sums() { ffmpeg -v error -i "$1" -f framemd5 - | grep -v '^#' | awk -F, '{print $NF}' | tr -d ' '; }
    frame_sums "$work/all.mkv" >"$work/all.sums"
    # is_stretch FILE WHAT: FILE's frames, in order, are frames of the headless run's.
    is_stretch() {
      frame_sums "$1" >"$work/part.sums"
      local n found="" at
      n="$(wc -l <"$work/part.sums")"
      [[ "$n" -ge 20 ]] || { fail "record: the $2 holds $n frames"; return; }
      while read -r at; do
        if sed -n "${at},$((at + n - 1))p" "$work/all.sums" | cmp -s - "$work/part.sums"; then found="$at"; break; fi
      done < <(grep -n -x -F "$(head -1 "$work/part.sums")" "$work/all.sums" | cut -d: -f1)
      [[ -n "$found" ]] || { fail "record: the $2 is not a stretch of flatblob's frames"; return; }
      echo "ok: the $2's $n frames are frames $found-$((found + n - 1)) of flatblob's"
    }
    export VGAFX_F9_FORMAT=mkv VGAFX_REPLAY_FORMAT=mkv VGAFX_RECORD_SIZE=raw VGAFX_SAVE_DIR="$work"
    launch flatblob
    unset VGAFX_F9_FORMAT VGAFX_REPLAY_FORMAT VGAFX_RECORD_SIZE VGAFX_SAVE_DIR
    sleep 1
    xdotool key F9
    for _ in $(seq 50); do grep -q "^vgafx: recording " "$work/err" && break; sleep 0.1; done
    sleep 2
    kill -KILL "$engine"
    until_grey 5 || fail "record: no line in the window"
    grep -qxF "vgafx: flatblob ended with signal 9" "$work/err" || fail "record: stderr does not name the signal"
    f9="$(sed -n '/^vgafx: recording stopped/!s/^vgafx: recording \(.*\.mkv\)$/\1/p' "$work/err")"
    grep -qE "^vgafx: recording stopped with frame [0-9]+, the last the program made: ${f9//./\\.}$" "$work/err" ||
      fail "record: the viewer did not say where the recording stopped"
    [[ -f "$f9" ]] || { fail "record: no file '$f9'"; cat "$work/err"; }
    ffprobe -v error "$f9" || fail "record: ffprobe cannot read $f9"
    is_stretch "$f9" "F9 recording"
    # The last frame the program made is the recording's last.
    last="$(sed -n 's/^vgafx: recording stopped with frame \([0-9]*\),.*/\1/p' "$work/err")"
    [[ "$(tail -1 "$work/part.sums")" == "$(sed -n "${last}p" "$work/all.sums")" ]] ||
      fail "record: the recording does not end with frame $last"
    xdotool key ctrl+r
    for _ in $(seq 300); do grep -q "^vgafx: saved the replay " "$work/err" && break; sleep 0.1; done
    replay="$(sed -n 's/^vgafx: saved the replay //p' "$work/err")"
    [[ -f "$replay" ]] || { fail "record: Ctrl+R after the end saved no replay"; cat "$work/err"; }
    is_stretch "$replay" "replay"
    ends 1
    [[ "$status" == running ]] || fail "record: the viewer did not wait for the user ($status)"
    xdotool key Escape
    ends 5
    [[ "$status" == 137 ]] || fail "record: the viewer ended with $status, expected 137"
    ;;
  data)
    mkdir -p "$work/data-volblob"
    "$bin_dir/datagen-volblob" "$work/data-volblob" >/dev/null
    head -c 100 "$work/data-volblob/texture.pal" >"$work/short" && mv "$work/short" "$work/data-volblob/texture.pal"
    launch volblob
    until_grey 10 || fail "data: no line in the window"
    line="volblob: texture.pal is shorter than 768 bytes"
    grep -qxF "$line" "$work/out" || { fail "data: volblob did not print '$line'"; cat "$work/out"; }
    grep -qxF "vgafx: $line" "$work/err" || { fail "data: the viewer's line is not the program's"; cat "$work/err"; }
    xdotool key Escape
    ends 5
    [[ "$status" != running && "$status" != 0 ]] || fail "data: the viewer ended with $status"
    ;;
  text)
    launch lumaric
    until_grey 5 || fail "text: the title screen is not drawn in the window"
    # Its graphics: the window's picture is no longer the text screen.
    for _ in $(seq 100); do awk -v s="$(grey_share)" 'BEGIN { exit !(s < 0.001) }' && break; sleep 0.1; done
    sleep 2
    xdotool key Escape
    until_grey 15 || fail "text: the credits are not drawn in the window"
    same_window lumaric text
    ends 15
    [[ "$status" == 0 ]] || fail "text: lumaric ended with $status, expected 0"
    grep -q "thanks for watching" "$work/out" || fail "text: the credits did not reach standard output"
    ;;
  show)
    for name in lumaric volblob flatblob; do
      mkdir -p "$work/data/$name"
      if [[ -x "$bin_dir/datagen-$name" ]]; then "$bin_dir/datagen-$name" "$work/data/$name" >/dev/null; fi
    done
    (cd "$work" && VGAFX_FULLSCREEN=1 exec "$bin_dir/vgafx-viewer" show --bin "$bin_dir" --data "$work/data" \
       --seconds 4 lumaric volblob flatblob </dev/null >"$work/out" 2>"$work/err") &
    viewer=$!
    wait_for_window lumaric
    [[ -n "$window" ]] || { fail "show: no window named lumaric appeared"; cat "$work/err"; exit 1; }
    # Until the show ends: every window any of its programs is shown in,
    # and whether lumaric's credits were drawn after its graphics began.
    ids="" graphics=0 credits=0 sizes=""
    while kill -0 "$viewer" 2>/dev/null; do
      ids+=" $(xdotool search --name '^(lumaric|volblob|flatblob)$' 2>/dev/null | tr '\n' ' ')"
      sizes+=" $(xdotool getwindowgeometry "$window" 2>/dev/null | awk '/Geometry/ { print $2 }')"
      if [[ "$(xdotool getwindowname "$window" 2>/dev/null)" == lumaric ]]; then
        share="$(grey_share)"
        if awk -v s="$share" 'BEGIN { exit !(s < 0.001) }'; then graphics=1
        elif [[ $graphics -eq 1 ]]; then credits=1; fi
      fi
      sleep 0.2
    done
    wait "$viewer"; status=$?; viewer=""
    [[ "$status" == 0 ]] || fail "show: ended with status $status"
    others="$(tr ' ' '\n' <<<"$ids" | sort -u | grep -v -x -e "" -e "$window")"
    [[ -z "$others" ]] || fail "show: the programs were shown in more than one window ($window and $others)"
    [[ $credits -eq 1 ]] || fail "show: lumaric's credits were not drawn in the window"
    # In full screen from the first program to the last (1024 x 768, the screen).
    others="$(tr ' ' '\n' <<<"$sizes" | sort -u | grep -v -x -e "" -e "1024x768")"
    [[ -z "$others" ]] || fail "show: the window left full screen ($others)"
    for line in "program 1 of 3 — lumaric" "program 3 of 3 — flatblob"; do
      grep -qxF "vgafx: $line" "$work/err" || fail "show: no line '$line'"
    done
    grep -qE "^vgafx: show: lumaric ran [0-9]+ s, ended with status 0$" "$work/err" ||
      { fail "show: lumaric did not end with status 0"; cat "$work/err"; }
    ;;
  screenshot)
    mkdir -p "$work/shots"
    export VGAFX_SCREENSHOT=window VGAFX_SAVE_DIR="$work/shots"
    launch flatblob
    unset VGAFX_SCREENSHOT VGAFX_SAVE_DIR
    sleep 1
    # Once running (the frame carries the request), then held still, so
    # that the window and the file show one frame.
    xdotool key F12; sleep 0.5
    running_shot="$(find "$work/shots" -name 'flatblob-*.png')"
    xdotool key Pause; sleep 0.5
    xdotool key F12; sleep 1
    import -window "$window" "$work/seen.png" 2>/dev/null || fail "screenshot: cannot grab the window"
    shot="$(find "$work/shots" -name 'flatblob-*.png' ! -path "${running_shot:-/}")"
    [[ -n "$running_shot" && -n "$shot" ]] || { fail "screenshot: saved '$running_shot' and '$shot'"; cat "$work/err"; }
    [[ "$(identify -format '%w %h' "$running_shot" 2>/dev/null)" == "$(identify -format '%w %h' "$shot" 2>/dev/null)" ]] ||
      fail "screenshot: running and paused, the files differ in size"
    grep -qE "^vgafx: saved ${shot//./\\.} \(frame [0-9]+\)$" "$work/err" ||
      { fail "screenshot: no line names $shot"; cat "$work/err"; }
    read -r w h <<<"$(identify -format '%w %h' "$shot" 2>/dev/null)"
    read -r ww wh <<<"$(identify -format '%w %h' "$work/seen.png" 2>/dev/null)"
    if [[ -z "${w:-}" || -z "${ww:-}" || "$w" -gt "$ww" || "$h" -gt "$wh" || $(( w * 3 )) != $(( h * 4 )) || "$w" -le 320 ]]; then
      fail "screenshot: ${w:-?} x ${h:-?} is not a 4:3 picture enlarged within the ${ww:-?} x ${wh:-?} window"
    else
      x=$(( (ww - w) / 2 )) y=$(( (wh - h) / 2 ))
      # Outside the picture the window is black: the file is the whole picture shown.
      border="$(convert "$work/seen.png" -fill black -draw "rectangle $x,$y $(( x + w - 1 )),$(( y + h - 1 ))" \
        -format '%[fx:maxima]' info:)"
      awk -v m="$border" 'BEGIN { exit !(m == 0) }' || fail "screenshot: the window shows more picture than the ${w} x ${h} file"
      # Inside, the file is what the window shows (a margin for the status line).
      differ="$(convert "$work/seen.png" -crop "${w}x${h}+${x}+${y}" +repage "$shot" -fuzz 3% \
        -compose difference -composite -threshold 3% -format '%[fx:mean]' info:)"
      awk -v d="$differ" 'BEGIN { exit !(d < 0.02) }' || fail "screenshot: the file differs from the window in $differ of its pixels"
      colours="$(identify -format '%k' "$shot")"
      [[ "$colours" -gt 16 ]] || fail "screenshot: the file holds $colours colours, not flatblob's picture"
      echo "ok: the window's ${w} x ${h} picture saved as $shot ($differ of it differs)"
    fi
    xdotool key Pause; xdotool key Escape
    ends 10
    [[ "$status" == 0 ]] || fail "screenshot: the viewer ended with $status"
    ;;
  cpu)
    # cpu_ticks PID: the process's CPU time (user and system) in clock ticks.
    cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
    # cost PID: its ticks over five seconds, after two to settle.
    cost() { sleep 2; local a b; a="$(cpu_ticks "$1")"; sleep 5; b="$(cpu_ticks "$1")"; echo $(( b - a )); }
    mkdir -p "$work/data-flatblob"
    (cd "$work/data-flatblob" && VGAFX_FULLSCREEN=1 exec "$bin_dir/flatblob" </dev/null >/dev/null 2>&1) &
    alone=$!
    alone_cost="$(cost "$alone")"
    kill "$alone"; wait "$alone" 2>/dev/null
    (cd "$work/data-flatblob" && VGAFX_FULLSCREEN=1 exec "$bin_dir/vgafx-viewer" run "$bin_dir/flatblob" \
       </dev/null >/dev/null 2>"$work/err") &
    viewer=$!
    viewer_cost="$(cost "$viewer")"
    echo "CPU ticks in 5 s at 1920 x 1080, full screen: flatblob's own window $alone_cost, the viewer $viewer_cost"
    [[ "$alone_cost" -gt 0 ]] || fail "cpu: flatblob's own window used no CPU (did it run?)"
    (( viewer_cost * 4 <= alone_cost * 5 + 8 )) || fail "cpu: the viewer costs $viewer_cost ticks, flatblob's window $alone_cost"
    ;;
  *) echo "unknown case $case_name"; exit 2 ;;
esac
exit $failed
