#!/usr/bin/env bash
# view_window_test.sh BIN_DIR CASE - the effect's views in a real window under
# Xvfb: flatblob paused at some frame K, then
#   Ctrl+X        its field view, pixel for pixel the headless --capture-view
#                 of frame K, the title naming it; again: the blocks view of K;
#                 again: the picture of frame K
#   Ctrl+Shift+X  the field view of K on the left, the picture of K on the
#                 right; again: the view alone
# CASE own: flatblob in its own window; viewer: flatblob as the engine of
# vgafx-viewer. The window is 1280 x 800 with square pixels (scale 4, the
# square look): a 320 x 200 picture fills it at 4x, the 648 x 200 of a view
# beside the picture is drawn at 1x in its middle.
# Exits 77 (skipped) when a tool is missing.
set -u
bin_dir="$(cd "$1" && pwd)"
case_name="$2"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
require_tools "xvfb xdotool imagemagick" Xvfb xdotool import convert identify

work="$(mktemp -d "${TMPDIR:-/tmp}"/vgafx-views-XXXXXX)"
prog=""; xvfb=""
trap 'status=$?; kill $prog $xvfb 2>/dev/null; wait 2>/dev/null; remove_work $status "$work"' EXIT
fail() { echo "FAIL: $*"; [[ -f "$work/err.txt" ]] && sed 's/^/  stderr: /' "$work/err.txt"; exit 1; }

# The headless frames and views of the same run, to compare with.
mkdir -p "$work/cap" "$work/field" "$work/blocks" "$work/data"
(cd "$work/data" && VGAFX_HEADLESS=1 VGAFX_FRAMES=1500 VGAFX_CAPTURE="$work/cap" \
  VGAFX_CAPTURE_VIEW="field:$work/field" "$bin_dir/flatblob" >/dev/null) || fail "the headless run failed"
(cd "$work/data" && VGAFX_HEADLESS=1 VGAFX_FRAMES=1500 VGAFX_CAPTURE_VIEW="blocks:$work/blocks" \
  "$bin_dir/flatblob" >/dev/null) || fail "the headless run of the blocks view failed"
identify -format '%# %f\n' "$work"/cap/frame-*.png >"$work/frames.txt"
# flatblob's motion repeats, so a picture names the first frame that shows it.
frame_of() { awk -v s="$1" '$1 == s {sub(/frame-0*/, "", $2); sub(/\.png/, "", $2); print $2; exit}' "$work/frames.txt"; }
signature() { identify -format '%#' "$1"; }

start_xvfb "$work" 1920x1080x24
export DISPLAY="$display"
unset VGAFX_HEADLESS VGAFX_SAVE_DIR VGAFX_LAUNCHER VGAFX_SHOW_CONTROL VGAFX_WINDOW VGAFX_WINDOW_OUT
export VGAFX_SCALE=4 VGAFX_LOOK=square
if [[ "$case_name" == viewer ]]; then
  (cd "$work/data" && exec "$bin_dir/vgafx-viewer" run "$bin_dir/flatblob" </dev/null >"$work/out.txt" 2>"$work/err.txt") &
else
  (cd "$work/data" && exec "$bin_dir/flatblob" </dev/null >"$work/out.txt" 2>"$work/err.txt") &
fi
prog=$!
wait_for_window flatblob
[[ -n "$window" ]] || fail "no window named flatblob appeared"

key() { xdotool key --window "$window" "$@"; sleep 0.5; }
shot() { import -window "$window" "$work/$1.png" 2>/dev/null || fail "no screenshot of the window"; }
title() { xdotool getwindowname "$window"; }
# crop SHOT W H X Y SCALE: that part of a screenshot, sampled back to its own pixels.
crop() {
  convert "$work/$1.png" -crop "$2x$3+$4+$5" +repage -sample "$(( $2 / $6 ))x$(( $3 / $6 ))!" "$work/$1-$4.png"
  signature "$work/$1-$4.png"
}
whole() { crop "$1" 1280 800 0 0 4; }
view_png() { printf '%s/%s/%s-%06d.png' "$work" "$1" "$1" "$2"; }

sleep 2
key Pause
shot paused
k=$(frame_of "$(whole paused)")
[[ -n "$k" ]] || fail "the paused window shows no frame of the headless run"
echo "paused at frame $k"

key ctrl+x
shot field
[[ "$(whole field)" == "$(signature "$(view_png field "$k")")" ]] ||
  fail "after Ctrl+X the window does not show the field view of frame $k"
[[ "$(title)" == "flatblob - view field (1 of 2)" ]] || fail "the title is \"$(title)\""
echo "Ctrl+X: the field view of frame $k, titled \"$(title)\""

key ctrl+x
shot blocks
[[ "$(whole blocks)" == "$(signature "$(view_png blocks "$k")")" ]] ||
  fail "the second Ctrl+X does not show the blocks view of frame $k"

key ctrl+x
shot back
[[ "$(frame_of "$(whole back)")" == "$k" ]] || fail "the third Ctrl+X does not bring the picture of frame $k back"
[[ "$(title)" == flatblob ]] || fail "with the picture back the title is \"$(title)\""
echo "Ctrl+X three times: the picture again"

key ctrl+shift+x
shot beside
[[ "$(crop beside 320 200 316 300 1)" == "$(signature "$(view_png field "$k")")" ]] ||
  fail "Ctrl+Shift+X does not show the field view of frame $k on the left"
[[ "$(frame_of "$(crop beside 320 200 644 300 1)")" == "$k" ]] ||
  fail "Ctrl+Shift+X does not show the picture of frame $k on the right"
[[ "$(title)" == "flatblob - view field (1 of 2), beside the picture" ]] || fail "the title is \"$(title)\""
echo "Ctrl+Shift+X: the field view and the picture of frame $k side by side"

key ctrl+shift+x
shot alone
[[ "$(whole alone)" == "$(signature "$(view_png field "$k")")" ]] ||
  fail "the second Ctrl+Shift+X does not show the field view alone"

# Running on with the view shown, the program still ends on its key.
key Pause
sleep 0.5
key space
for _ in $(seq 100); do kill -0 "$prog" 2>/dev/null || break; sleep 0.1; done
kill -0 "$prog" 2>/dev/null && fail "flatblob did not end on a key with a view shown"
wait "$prog"; status=$?; prog=""
[[ $status == 0 ]] || fail "flatblob ended with status $status"
echo "PASS"
