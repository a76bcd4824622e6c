#!/usr/bin/env bash
# session_window_test.sh BIN_DIR CASE - sessions and the instant replay in a
# real window under Xvfb.
#
# CASE vermiq, lumaric or volblob: the program runs in a window recording a
# session (VGAFX_SESSION) while xdotool presses F12 (screenshots, each named
# with its frame) and the program's keys (spaces for lumaric); the session is
# then replayed headless with capture, and every screenshot must equal the
# captured frame of its number, and the printed text (volblob's rate) the
# window run's; replayed once more in a window, it must show the same frames.
# CASE replay (flatblob) and replay-twirlix (true colour): the program runs
# a few seconds recording a lossless video of its own size; F9 records two
# seconds as MP4 (VGAFX_F9_FORMAT); Ctrl+R saves the
# instant replay (lossless too), whose frames must be a run of the
# recording's frames, bit for bit.
# CASE replay-progress: twirlix saves a replay (VP9, slow on purpose) and is
# ended at once with a key; in a terminal its exit shows how far the save is
# until the file is whole.
# CASE close: a replayed flatblob session whose sixth frame comes an hour
# after the fifth ends within seconds when the window is closed (SIGUSR1, the
# show's close) during that wait.
# CASE-viewer (replay-viewer, replay-twirlix-viewer, replay-progress-viewer):
# the same, the program shown by the viewer (vgafx-viewer run), which then
# makes the F9 recording, the instant replay and the screenshots itself.
# Exits 77 (skipped) when Xvfb, xdotool, ImageMagick or ffprobe is missing.
set -u
bin_dir="$(cd "$1" && pwd)"; case_name="$2"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
require_tools "xvfb xdotool imagemagick ffmpeg" Xvfb xdotool compare ffprobe ffmpeg

work="$(mktemp -d "${TMPDIR:-/tmp}"/vgafx-session-XXXXXX)"
prog=""
trap 'status=$?; [[ -n "$prog" ]] && kill "$prog" 2>/dev/null; kill "$xvfb" 2>/dev/null; wait 2>/dev/null; remove_work $status "$work"' EXIT
fail() { echo "FAIL: $*"; echo "--- standard error of the window run"; cat "$work/err.txt" 2>/dev/null; exit 1; }

start_xvfb "$work" 1024x768x24
for _ in $(seq 50); do xdotool getdisplaygeometry --display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
export DISPLAY="$display"
unset VGAFX_HEADLESS VGAFX_KEYS VGAFX_FRAMES VGAFX_RECORD VGAFX_CAPTURE

# The program alone, or shown by the viewer.
runner=()
if [[ "$case_name" == *-viewer ]]; then case_name="${case_name%-viewer}"; runner=("$bin_dir/vgafx-viewer" run); fi
name="$case_name"
case "$case_name" in replay|close) name=flatblob ;; replay-twirlix|replay-progress) name=twirlix ;; esac
data="$work/data"; mkdir -p "$data"
if [[ -x "$bin_dir/datagen-$name" ]]; then "$bin_dir/datagen-$name" "$data" >/dev/null; fi

# Under the viewer a program that ends with a status leaves its end line in
# the window (twirlix ends with 1); once the program has ended, Esc leaves it.
leave_end_line() {
  [[ ${#runner[@]} -gt 0 ]] || return 0
  local viewer="$prog"
  [[ "$(ps -o comm= -p "$prog")" == vgafx-viewer ]] || viewer="$(pgrep -P "$prog" vgafx-viewer | head -1)"
  [[ -n "$viewer" ]] || return 0
  for _ in $(seq 300); do pgrep -P "$viewer" >/dev/null || break; sleep 0.1; done
  kill -0 "$viewer" 2>/dev/null && xdotool key --clearmodifiers Escape
  return 0
}

if [[ "$case_name" == replay-progress ]]; then
  command -v script >/dev/null || { echo "SKIP: no script(1) for a terminal"; exit 77; }
  # script(1) gives the program a terminal, as a user's shell would; its
  # typescript is what the user saw.
  script -q -f -e -c "cd '$data' && exec env VGAFX_REPLAY_FORMAT=webm ${runner[*]} '$bin_dir/$name'" "$work/tty.txt" \
    </dev/null >/dev/null 2>&1 &
  prog=$!
  wait_for_window "$name"
  [[ -n "$window" ]] || fail "no window named $name appeared"
  timeout 5 xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  sleep 6
  xdotool key --clearmodifiers ctrl+r
  for _ in $(seq 50); do grep -q "vgafx: saving the last" "$work/tty.txt" && break; sleep 0.1; done
  xdotool key --clearmodifiers x
  leave_end_line
  for _ in $(seq 600); do kill -0 "$prog" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$prog" 2>/dev/null && fail "$name did not end while saving its replay"
  wait "$prog"; prog=""
  tr '\r' '\n' <"$work/tty.txt" >"$work/err.txt"
  grep -q "^vgafx: finishing the replay .*: [0-9]*% ([0-9]* of [0-9]* frames)" "$work/err.txt" ||
    fail "the exit waited for the replay without saying how far it was"
  video="$(sed -n 's/^vgafx: saved the replay //p' "$work/err.txt" | tr -d '\r')"
  [[ -s "$video" ]] || fail "the replay was not saved whole: '$video'"
  echo "the exit showed $(grep -c '^vgafx: finishing the replay' "$work/err.txt") progress lines for $video"
  echo "PASS"
  exit 0
fi

if [[ "$case_name" == close ]]; then
  (cd "$data" && VGAFX_HEADLESS=1 VGAFX_FRAMES=100 VGAFX_SESSION="$work/run.session" "$bin_dir/$name" \
    </dev/null >/dev/null 2>"$work/err.txt") || fail "the session was not recorded"
  awk '/^[0-9]+$/ && ++frames == 6 { $0 = "3600000000" } { print }' "$work/run.session" >"$work/hour.session"
  (cd "$data" && exec env VGAFX_REPLAY="$work/hour.session" "$bin_dir/$name" </dev/null >/dev/null 2>"$work/err.txt") &
  prog=$!
  wait_for_window "$name"
  [[ -n "$window" ]] || fail "no window named $name appeared"
  sleep 1
  kill -USR1 "$prog"
  closed=$SECONDS
  for _ in $(seq 100); do kill -0 "$prog" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$prog" 2>/dev/null && fail "the replay waiting for its next frame did not end when closed"
  wait "$prog"; status=$?; prog=""
  [[ $status -eq 0 ]] || fail "closed, the replay ended with status $status"
  echo "closed during an hour's wait for a frame, the replay ended within $((SECONDS - closed)) s"
  echo "PASS"
  exit 0
fi

# The screenshots are compared with the captured frames: at their own size.
session_env=(VGAFX_SESSION="$work/run.session" VGAFX_SCREENSHOT=raw)
[[ "$case_name" == replay* ]] &&
  session_env=(VGAFX_RECORD="$work/window.mkv" VGAFX_RECORD_SIZE=raw VGAFX_REPLAY_FORMAT=mkv VGAFX_F9_FORMAT=mp4)
(cd "$data" && exec env "${session_env[@]}" "${runner[@]}" "$bin_dir/$name" </dev/null >"$work/out.txt" 2>"$work/err.txt") &
prog=$!

wait_for_window "$name"
[[ -n "$window" ]] || fail "no window named $name appeared"
timeout 5 xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"

# Waits until standard error holds N lines matching PATTERN (a loaded
# machine may take its time), at most 30 seconds.
wait_for_lines() {
  local pattern="$1" n="$2"
  for _ in $(seq 300); do
    [[ "$(grep -c "$pattern" "$work/err.txt")" -ge "$n" ]] && return 0
    kill -0 "$prog" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
press() { xdotool key --clearmodifiers "$@"; }
shots=0
screenshot() {
  shots=$((shots + 1))
  press F12
  wait_for_lines "vgafx: saved .* (frame " "$shots" || fail "screenshot $shots was not saved"
}

case "$case_name" in
  vermiq)
    sleep 3; screenshot; sleep 1; screenshot; press space ;;
  lumaric)
    sleep 2; screenshot
    press space; sleep 1.5; screenshot
    press space; sleep 1.5; screenshot
    press Escape ;;
  volblob)
    sleep 1; screenshot; sleep 1; screenshot; press space ;;
  replay | replay-twirlix)
    sleep 1
    press F9
    wait_for_lines "vgafx: recording " 1 || fail "F9 started no recording"
    sleep 2
    press F9
    wait_for_lines "vgafx: recording stopped" 1 || fail "F9 did not stop the recording"
    press ctrl+r
    wait_for_lines "vgafx: saved the replay " 1 || fail "the replay was not saved"
    press x; leave_end_line ;;
  *) fail "unknown case $case_name" ;;
esac

for _ in $(seq 300); do kill -0 "$prog" 2>/dev/null || break; sleep 0.1; done
kill -0 "$prog" 2>/dev/null && fail "$name did not end on its key"
wait "$prog"; status=$?; prog=""
echo "$name ended with status $status in the window"

if [[ "$case_name" == replay* ]]; then
  video="$(sed -n 's/^vgafx: saved the replay //p' "$work/err.txt")"
  [[ -f "$video" ]] || fail "no file $video"
  facts="$(ffprobe -v error -count_frames -show_entries stream=width,height,nb_read_frames -of csv=p=0 "$video")"
  echo "the replay: $video ($facts: width, height, frames)"
  IFS=, read -r w h frames <<<"$facts"
  [[ "$w" == 320 && "$h" == 200 ]] || fail "the replay is ${w}x${h}, not 320x200"
  # About three seconds at 70 Hz; a loaded machine may have shown fewer.
  [[ "$frames" -ge 70 ]] || fail "the replay holds only $frames frames"
  frame_sums() { ffmpeg -v error -i "$1" -f framemd5 - | grep -v '^#' | awk -F, '{print $NF}' | tr -d ' '; }
  frame_sums "$video" >"$work/replay.sums"
  frame_sums "$work/window.mkv" >"$work/window.sums"
  # The replay's frames, in order, are a stretch of the recording's.
  n="$(wc -l <"$work/replay.sums")"; found=""
  while read -r at; do
    if sed -n "${at},$((at + n - 1))p" "$work/window.sums" | cmp -s - "$work/replay.sums"; then found="$at"; break; fi
  done < <(grep -n -x -F "$(head -1 "$work/replay.sums")" "$work/window.sums" | cut -d: -f1)
  [[ -n "$found" ]] || fail "the replay is not a stretch of the frames shown"
  echo "the replay's $n frames are frames $found-$((found + n - 1)) of the $(wc -l <"$work/window.sums") shown"
  f9="$(sed -n 's/^vgafx: recording \(.*\.mp4\)$/\1/p' "$work/err.txt")"
  facts="$(ffprobe -v error -count_frames -show_entries stream=codec_name,width,height,nb_read_frames -of csv=p=0 "$f9")"
  echo "the F9 recording: $f9 ($facts)"
  IFS=, read -r codec w h frames <<<"$facts"
  # VGAFX_RECORD_SIZE=raw holds for F9 too.
  [[ "$codec,$w,$h" == h264,320,200 ]] || fail "the F9 recording is $codec ${w}x${h}, not H.264 320x200"
  [[ "$frames" -ge 35 ]] || fail "the F9 recording holds only $frames frames"
  echo "PASS"
  exit 0
fi

(cd "$data" && VGAFX_HEADLESS=1 VGAFX_REPLAY="$work/run.session" VGAFX_CAPTURE="$work/cap" \
  "$bin_dir/$name" </dev/null >"$work/replay-out.txt" 2>"$work/replay-err.txt")
replay_status=$?
echo "the replay ended with status $replay_status; the session is $(wc -c <"$work/run.session") bytes"
[[ "$replay_status" == "$status" ]] || fail "the replay ended with $replay_status, the window run with $status"
[[ -s "$work/replay-err.txt" ]] && { cat "$work/replay-err.txt"; fail "the replay complained"; }
if ! cmp -s "$work/out.txt" "$work/replay-out.txt"; then
  diff "$work/out.txt" "$work/replay-out.txt"
  fail "the replay printed other text than the window run"
fi
while read -r shot frame; do
  printf -v captured "%s/cap/frame-%06d.png" "$work" "$frame"
  [[ -f "$captured" ]] || fail "the replay has no frame $frame"
  differing="$(compare -metric AE "$shot" "$captured" null: 2>&1)"
  echo "frame $frame: $differing pixels differ from the window's screenshot"
  [[ "$differing" == 0 ]] || fail "frame $frame differs from the screenshot $shot"
done < <(sed -n 's/^vgafx: saved \(.*\) (frame \([0-9]*\))$/\1 \2/p' "$work/err.txt")

# The same session replayed in the window, recorded losslessly, shows the
# frames of the headless replay recorded the same way.
frame_sums() { ffmpeg -v error -i "$1" -f framemd5 - | grep -v '^#' | awk -F, '{print $NF}' | tr -d ' '; }
for where in window headless; do
  headless=""; [[ "$where" == headless ]] && headless=1
  (cd "$data" && VGAFX_HEADLESS="$headless" VGAFX_REPLAY="$work/run.session" VGAFX_RECORD="$work/$where.mkv" \
    VGAFX_RECORD_SIZE=raw "$bin_dir/$name" </dev/null >"$work/$where-out.txt" 2>"$work/$where-err.txt") ||
    [[ $? == "$status" ]] || fail "the replay in the $where ended with another status"
  frame_sums "$work/$where.mkv" >"$work/$where.sums"
done
cmp -s "$work/window.sums" "$work/headless.sums" ||
  fail "replayed in a window, the session shows other frames than headless"
cmp -s "$work/out.txt" "$work/window-out.txt" || fail "replayed in a window, the program printed other text"
echo "replayed in a window: the same $(wc -l <"$work/window.sums") frames as headless"
echo "the program printed: $(tr "\n" " " <"$work/out.txt")"
echo "PASS"
