#!/usr/bin/env bash
# watch_window_test.sh ROOT - edit and continue (./vgafx run NAME --watch)
# under a window manager on a private Xvfb, on a copy of the source tree
# (the real one is never edited), configured and built for flatblob alone:
#   - an edit that does not compile: the compiler's first error line is
#     drawn over the picture and said on stderr, and the program shown runs
#     on (the same process, its frames counting on);
#   - then, paused at frame N, an edit of a constant of flatblob's palette:
#     the new build goes on at frame N, still paused (F12 there saves frame N
#     again, the same picture in the new colours: every old colour has
#     become one new colour, and they differ), and once resumed its frames
#     count on from N, not from 1;
#   - then, while it runs, a second edit of the constant: the continued
#     build is continued in turn, its frames counting on;
#   - then an edit that makes the program print a line the run shown never
#     printed: one line says so, and the new build starts from frame 1.
# Exits 77 (skipped) when a tool is missing.
set -u
root="$(cd "$1" && pwd)"
source "$root/tests/xvfb.sh"
require_tools "xvfb openbox xdotool imagemagick ninja-build" Xvfb openbox xdotool convert ninja cmake

work="$(mktemp -d "${TMPDIR:-/tmp}"/vgafx-watch-test-XXXXXX)"
run=""
trap 'status=$?; [[ -n "$run" ]] && kill "$run" 2>/dev/null; kill "$wm" "$xvfb" 2>/dev/null; wait 2>/dev/null; remove_work $status "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The copy: the sources the build reads, nothing the real tree has built.
copy="$work/src"
mkdir -p "$copy"
tar -C "$root" --exclude=./build --exclude='./build-*' --exclude=./.git --exclude=./data --exclude=./gallery \
  --exclude=./web -cf - . | tar -C "$copy" -xf -
# The compiler cache, when the caller uses one, sees the copy's paths as
# relative ones, so that one copy's objects serve the next.
launcher=()
if [[ -n "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]]; then
  export CCACHE_BASEDIR="$work"
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER="$CMAKE_CXX_COMPILER_LAUNCHER" -DCMAKE_C_COMPILER_LAUNCHER="$CMAKE_CXX_COMPILER_LAUNCHER")
fi
unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER
jobs="${VGAFX_JOBS:-4}"
export VGAFX_JOBS="$jobs"
if ! cmake -S "$copy" -B "$copy/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVGAFX_TESTS=OFF -DVGAFX_BENCH=OFF \
  "${launcher[@]}" >"$work/configure.log" 2>&1 ||
  ! cmake --build "$copy/build" -j"$jobs" --target flatblob vgafx-viewer vgafx-launch >"$work/build.log" 2>&1; then
  tail -30 "$work/configure.log" "$work/build.log"
  fail "the copy of the tree did not configure and build"
  exit 1
fi

start_xvfb "$work" 1024x768x24
export DISPLAY="$display"
unset VGAFX_HEADLESS VGAFX_SAVE_DIR VGAFX_LAUNCHER VGAFX_SHOW_CONTROL VGAFX_WINDOW VGAFX_WINDOW_OUT VGAFX_SCALE \
  VGAFX_SESSION VGAFX_REPLAY VGAFX_DATA
start_window_manager "$work" || { fail "the window manager did not start"; exit 1; }

shots="$work/shots"
err="$work/err"
mkdir -p "$shots"
export TMPDIR="$work/tmp"  # the viewer's own folder for the sessions is made here
mkdir -p "$TMPDIR"
(cd "$shots" && VGAFX_SCREENSHOT=raw exec "$copy/vgafx" run flatblob --watch </dev/null >"$work/out" 2>"$err") &
run=$!
wait_for_window flatblob 120
[[ -n "$window" ]] || { fail "no window named flatblob appeared"; cat "$err"; exit 1; }
xdotool windowactivate --sync "$window" 2>/dev/null
press() { xdotool key --clearmodifiers "$@"; }

# wait_for_line PATTERN SECONDS: true once stderr has a line matching PATTERN.
wait_for_line() {
  for _ in $(seq $(( $2 * 10 ))); do
    grep -q "$1" "$err" && return 0
    sleep 0.1
  done
  return 1
}
# shot: presses F12 and sets $shot_file and $shot_frame from the line it prints.
shot() {
  local before
  before="$(grep -c "^vgafx: saved " "$err")"
  press F12
  for _ in $(seq 50); do
    [[ "$(grep -c "^vgafx: saved " "$err")" -gt "$before" ]] && break
    sleep 0.1
  done
  local line
  line="$(grep "^vgafx: saved " "$err" | tail -1)"
  shot_file="$(sed -n 's/^vgafx: saved \(.*\) (frame \([0-9]*\))$/\1/p' <<<"$line")"
  shot_frame="$(sed -n 's/^vgafx: saved \(.*\) (frame \([0-9]*\))$/\2/p' <<<"$line")"
}
# engine_pid: the program the viewer runs now.
engine_pid() { pgrep -f -x "$copy/build/bin/flatblob" | head -1; }
# notice_pixels: pixels of the window in the colour of the viewer's line.
notice_pixels() {
  import -window "$window" "$work/window.png" 2>/dev/null || { echo 0; return; }
  convert "$work/window.png" -fill black +opaque "#FFD75A" -fill white -opaque "#FFD75A" -colorspace gray \
    -format "%[fx:round(mean*w*h)]" info:
}
# colour_map OLD NEW: true when every colour of OLD is one colour of NEW at
# the same pixels (the same picture, coloured anew) and some colours differ.
colour_map() {
  paste <(convert "$1" -depth 8 txt:- | awk 'NR > 1 { print $3 }') \
        <(convert "$2" -depth 8 txt:- | awk 'NR > 1 { print $3 }') |
    awk '{ if (($1 in to) && to[$1] != $2) bad = 1; to[$1] = $2; if ($1 != $2) differ = 1; n++ }
         END { exit !(n == 64000 && !bad && differ) }'
}

sleep 3
source_file="$copy/flatblob/flatblob.cpp"
cp "$source_file" "$work/flatblob.cpp.orig"

# --- an edit that does not compile ----------------------------------------------------
first_engine="$(engine_pid)"
sed -i 's/double u = std::cos/double u = not_declared_anywhere + std::cos/' "$source_file"
wait_for_line "^vgafx: build failed: " 90 || { fail "no line says the build failed"; cat "$err"; }
grep "^vgafx: build failed: " "$err" | tail -1 | grep -q "flatblob/flatblob.cpp:.*not_declared_anywhere" ||
  fail "the line is not the compiler's first error: $(grep "^vgafx: build failed: " "$err" | tail -1)"
sleep 0.5
[[ "$(notice_pixels)" -gt 50 ]] || fail "the error line is not drawn over the picture"
[[ "$(engine_pid)" == "$first_engine" ]] || fail "the program shown changed after a failed build"
shot; before="$shot_frame"
sleep 1
shot
[[ -n "$before" && -n "$shot_frame" && "$shot_frame" -gt "$before" ]] ||
  fail "the old program did not run on after the failed build (frames $before, then $shot_frame)"

# --- paused, a palette constant changed -------------------------------------------------
press Pause
sleep 0.5
shot; paused_file="$shot_file"; paused_frame="$shot_frame"
[[ "${paused_frame:-0}" -gt 200 ]] || fail "paused at frame '${paused_frame}', expected well past 200"
sed 's/const double factors\[3\] = {63, 72, 128};/const double factors[3] = {128, 72, 63};/' \
  "$work/flatblob.cpp.orig" >"$work/edited.cpp"
cmp -s "$work/edited.cpp" "$work/flatblob.cpp.orig" && { fail "the palette's constant was not found"; exit 1; }
cp "$work/edited.cpp" "$source_file"
wait_for_line "^vgafx: rebuilt flatblob; it goes on at frame " 90 || { fail "the new build did not take over"; cat "$err"; }
grep -q "^vgafx: rebuilt flatblob; it goes on at frame $paused_frame\$" "$err" ||
  fail "the new build went on at another frame than $paused_frame: $(grep "^vgafx: rebuilt" "$err")"
[[ "$(engine_pid)" != "$first_engine" ]] || fail "the old build still runs"
sleep 0.5
shot
[[ "$shot_frame" == "$paused_frame" ]] || fail "the new build shows frame $shot_frame, not the paused $paused_frame"
colour_map "$paused_file" "$shot_file" || fail "frame $paused_frame of the new build is not the same picture in new colours"
[[ "$(notice_pixels)" -eq 0 ]] || fail "the build's error line is still drawn after a build that succeeded"
press Pause
sleep 1
shot
[[ "${shot_frame:-0}" -gt "$paused_frame" ]] || fail "after resuming, frame $shot_frame does not follow $paused_frame"

# --- a second edit while it runs: the continued build is continued in turn ---------
resumed_frame="$shot_frame"
sed -i 's/const double factors\[3\] = {128, 72, 63};/const double factors[3] = {72, 128, 63};/' "$source_file"
for _ in $(seq 900); do
  [[ "$(grep -c "^vgafx: rebuilt flatblob; it goes on at frame " "$err")" -ge 2 ]] && break
  sleep 0.1
done
second_cut="$(grep "^vgafx: rebuilt flatblob; it goes on at frame " "$err" | sed -n '2s/.* frame //p')"
[[ -n "$second_cut" && "$second_cut" -gt "$resumed_frame" ]] ||
  fail "the second edit did not go on from the running build (at '${second_cut}', after frame $resumed_frame)"
sleep 0.5
shot
[[ -n "$second_cut" && "${shot_frame:-0}" -gt "$second_cut" ]] ||
  fail "after the second edit frame $shot_frame does not follow $second_cut (it was running, not paused)"

# --- an edit that makes the run print other text: it starts again -------------------
driver="$copy/flatblob/flatblob_driver.cpp"
resumed_frame="$shot_frame"
sed -i 's|^  set_video_mode(0x13);$|  std::puts("a line the run shown never printed");\n  set_video_mode(0x13);|' "$driver"
sed -i 's|^#include "mode13h.h"$|#include <cstdio>\n\n#include "mode13h.h"|' "$driver"
wait_for_line "^vgafx: flatblob: the new build does not repeat the run shown (it printed other text before frame [0-9]*); it starts again from frame 1\$" 90 ||
  { fail "the run that printed other text was not said to start again"; cat "$err"; }
sleep 0.3
shot
[[ -n "$shot_frame" && "$shot_frame" -lt "$resumed_frame" ]] ||
  fail "the new build did not start from its beginning (frame $shot_frame after $resumed_frame)"
grep -qx "a line the run shown never printed" "$work/out" || fail "the new build's text did not reach standard output"

press Escape
for _ in $(seq 50); do kill -0 "$run" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$run" 2>/dev/null; then
  fail "the viewer did not end after Esc"
else
  wait "$run"; status=$?; run=""
  [[ "$status" == 0 ]] || fail "the viewer ended with status $status"
fi
ls "$TMPDIR" | grep -q . && fail "the viewer left files in TMPDIR: $(ls "$TMPDIR")"
[[ $failed -eq 0 ]] || { echo "--- stderr:"; cat "$err"; exit 1; }
echo "ok"
