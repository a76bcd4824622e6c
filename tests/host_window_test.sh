#!/usr/bin/env bash
# host_window_test.sh BIN_DIR - the window as a user meets it, under a real
# window manager (openbox on a private Xvfb): closing the window once and
# twice, the files F12 and F9 save and where, the show's PageDown/PageUp, a
# window opened at a given place and its geometry written back, and a scale
# too large for the screen. Exits 77 (skipped) when a tool is missing.
set -u
bin_dir="$(cd "$1" && pwd)"
for tool in Xvfb openbox wmctrl xdotool import convert; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (install xvfb openbox wmctrl xdotool imagemagick)"
    exit 77
  fi
done

work="$(mktemp -d "${TMPDIR:-/tmp}"/vgafx-hostwin-XXXXXX)"
prog=""
trap 'status=$?; kill $prog "$wm" "$xvfb" 2>/dev/null; wait 2>/dev/null; remove_work $status "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
start_xvfb "$work" 1024x768x24
export DISPLAY="$display"
unset VGAFX_HEADLESS VGAFX_SAVE_DIR VGAFX_LAUNCHER VGAFX_SHOW_CONTROL VGAFX_WINDOW VGAFX_WINDOW_OUT VGAFX_SCALE
start_window_manager "$work" || { echo "FAIL: the window manager did not start"; exit 1; }

failed=0
fail() { echo "FAIL: $*"; failed=1; }

# launch CASE NAME [VAR=VALUE...]: runs NAME in its data folder in the
# background ($prog) and waits for its window ($window); output in
# $work/CASE.out and .err.
launch() {
  local case="$1" name="$2"; shift 2
  local data="$work/data-$name"
  if [[ ! -d "$data" ]]; then
    mkdir -p "$data"
    if [[ -x "$bin_dir/datagen-$name" ]]; then "$bin_dir/datagen-$name" "$data" >/dev/null; fi
  fi
  out="$work/$case.out"; err="$work/$case.err"
  (cd "$data" && exec env "$@" "$bin_dir/$name" </dev/null >"$out" 2>"$err") &
  prog=$!
  wait_for_window "$name"
  [[ -n "$window" ]] || { fail "$case: no window named $name appeared"; cat "$err"; }
  xdotool windowactivate --sync "$window" 2>/dev/null
  sleep 1  # let the window manager map and frame it
}

# press KEY: to the focused window (the program's, activated at launch).
# Not with --window: when the key ends the program, its release would then
# go nowhere and the key would stay held, repeating into the next window.
press() { xdotool key "$1"; }

# finished SECONDS: waits up to SECONDS for $prog to end; $status is its exit
# status, or "running" (then it is killed).
finished() {
  local tenths=$(( $1 * 10 ))
  for _ in $(seq "$tenths"); do kill -0 "$prog" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$prog" 2>/dev/null; then
    status=running
    kill -9 "$prog" 2>/dev/null
  fi
  wait "$prog" 2>/dev/null
  local s=$?
  [[ "$status" == running ]] || status=$s
  prog=""
}

# One close is one press of Esc: volblob ends as it does on a key, with its
# statistics and status 0.
status=""
launch close-once volblob
wmctrl -c volblob
finished 5
if [[ "$status" != 0 ]]; then
  fail "one close: volblob ended with status $status, not 0"
elif ! grep -q '^frames' "$out"; then
  fail "one close: volblob printed no statistics"; cat "$out"
else
  echo "ok: one close ends volblob normally ($(tr '\n' ' ' <"$out"))"
fi

# A second close while the program winds down (lumaric fades out) ends it
# at once with 130.
status=""
launch close-twice lumaric
wmctrl -c lumaric
sleep 0.5
wmctrl -c lumaric
finished 3
if [[ "$status" != 130 ]]; then fail "two closes: lumaric ended with status $status, not 130"
else echo "ok: a second close ends lumaric with 130"; fi

# F12 and F9 save into VGAFX_SAVE_DIR, printing whole paths; F9 stopped and
# started within a second starts a new file.
saves="$work/saves"; mkdir -p "$saves"
status=""
launch saves flatblob VGAFX_SAVE_DIR="$saves"
press F12
press F9; sleep 0.3
press F9
press F9; sleep 0.3
press F9; sleep 0.3
press Escape
finished 5
pngs=$(find "$saves" -name 'flatblob-*.png' | wc -l)
gifs=$(find "$saves" -name 'flatblob-*.gif' | wc -l)
stray=$(find "$work/data-flatblob" -name 'flatblob-*' | wc -l)
if [[ "$pngs" != 1 || "$gifs" != 2 || "$stray" != 0 ]]; then
  fail "saves: $pngs screenshots and $gifs recordings in the save folder (want 1 and 2), $stray in the data folder"
  cat "$err"
elif ! grep -q "^vgafx: saved $saves/flatblob-.*\.png (frame [0-9]*)$" "$err" || [[ $(grep -c "^vgafx: recording $saves/" "$err") != 2 ]]; then
  fail "saves: the messages do not name the whole paths"; cat "$err"
else
  bad=0
  for gif in "$saves"/*.gif; do
    [[ "$(tail -c 1 "$gif" | od -An -tx1 | tr -d ' ')" == 3b ]] || bad=1
  done
  if [[ $bad != 0 ]]; then fail "saves: a recording is not finished"
  else echo "ok: one screenshot and two recordings in the save folder, named in full"; fi
fi

# F12 saves the picture as seen, enlarged to 4:3 as the videos are (the
# default), the frame at its own size (raw), or the picture at its size and
# look in the window (window: 4:3, as large as the window shows it).
for kind in default raw 4:3 window; do
  shots="$work/shots-${kind/:/x}"; mkdir -p "$shots"
  status=""
  setting=(); [[ "$kind" == default ]] || setting=(VGAFX_SCREENSHOT="$kind")
  launch "shot-${kind/:/x}" flatblob VGAFX_SAVE_DIR="$shots" "${setting[@]}"
  press F12; sleep 0.5
  press Escape
  finished 5
  shot="$(find "$shots" -name 'flatblob-*.png' | head -1)"
  size="$(identify -format '%w %h' "$shot" 2>/dev/null)"
  read -r w h <<<"$size"
  case "$kind" in
    raw) want="320 200" ;;
    default | 4:3) want="1280 960" ;;
    window) want="$w $h"; [[ -n "$w" && "$w" -gt 320 && "$w" -le 1024 && $(( w * 3 )) == $(( h * 4 )) ]] || want="4:3 within the window" ;;
  esac
  if [[ "$size" != "$want" ]]; then fail "screenshot $kind: ${size:-no picture} (want $want)"; cat "$err"
  else echo "ok: screenshot $kind is $size"; fi
done

# The show's control keys: the word goes to the file, and the program ends
# as after one close.
for key in Next Prior; do
  want=next; [[ $key == Prior ]] && want=previous
  control="$work/control-$key"
  status=""
  launch "show-$key" dotwave VGAFX_SHOW_CONTROL="$control"
  press "$key"
  finished 5
  if [[ "$status" != 0 ]]; then fail "show control $key: dotwave ended with status $status"; cat "$err"
  elif [[ "$(cat "$control" 2>/dev/null)" != "$want" ]]; then
    fail "show control $key: the file holds '$(cat "$control" 2>/dev/null)', not $want"; cat "$err"
  else echo "ok: $key writes $want and ends the program"; fi
done

# A window opened at a given place and size; its geometry written back when
# it closes, in the same terms, so that the next window opens where it was.
status=""
geometry_out="$work/geometry"
launch geometry dotflare VGAFX_WINDOW=40,30,400,300 VGAFX_WINDOW_OUT="$geometry_out"
size="$(xdotool getwindowgeometry "$window" 2>/dev/null | awk '/Geometry/ {print $2}')"
press space
finished 5
if [[ "$size" != 400x300 ]]; then fail "geometry: the window is $size, not 400x300"
elif [[ "$(cat "$geometry_out" 2>/dev/null)" != 40,30,400,300 ]]; then
  fail "geometry: VGAFX_WINDOW_OUT holds '$(cat "$geometry_out" 2>/dev/null)'"
else echo "ok: the window opens at 40,30 in 400x300 and says so at its end"; fi

# A scale too large for the screen is clamped, with a note, and the picture
# shows.
status=""
launch scale flatblob VGAFX_SCALE=16
size="$(xdotool getwindowgeometry "$window" 2>/dev/null | awk '/Geometry/ {print $2}')"
import -display "$display" -window root "$work/scale.png"
mean="$(convert "$work/scale.png" -colorspace Gray -format '%[fx:mean*1000]' info:)"
press space
finished 5
w="${size%x*}"; h="${size#*x}"
if ! grep -q "scale 16 does not fit" "$err"; then fail "scale: no note on standard error"; cat "$err"
elif [[ -z "$w" || "$w" -gt 1024 || "$h" -gt 768 ]]; then fail "scale: the window is $size, larger than the screen"
elif awk "BEGIN{exit !($mean < 1)}"; then fail "scale: the window shows a black screen"
else echo "ok: scale 16 is clamped to a $size window ($(cat "$err"))"; fi

exit $failed
