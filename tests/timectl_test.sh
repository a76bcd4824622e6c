#!/usr/bin/env bash
# timectl_test.sh BIN_DIR CASE - time control, the on-screen display and the
# looks in a real window under Xvfb, seen from outside (screenshots, captures,
# what the program prints).
#
#   pause     paused, screenshots two seconds apart are identical, status
#             line included, the host sleeps and the window can be resized;
#             volblob's printed rate
#             stays near 70 and its frame count leaves the pause out
#   step      each step shows exactly the next frame (flatblob's stepped
#             window equals its headless capture); a held step repeats slowly
#   speed     lumaric's frames per real second at 1/2x and 2x against 1x
#   hostkeys  no host key reaches the program: flatblob, which ends on any
#             key, survives them all and leaves only the final space queued
#   overlay   the status line and the palette are in the window, never in
#             the captures or an F12 screenshot; the grid shows the DAC,
#             the swatch the pixel under the mouse, the status line F9
#   crt       the CRT look in full screen at 1920 x 1080 stays under 15% of
#             one core and shows scanlines; the sharp look there is flatblob's
#             320 x 200 at 4x (1280 x 960, centred), every pixel a block of
#             whole window pixels, nothing blended
#
# Timing margins are wide: the machine may be a loaded two-core one. Exits 77
# (skipped) when Xvfb, xdotool or ImageMagick cannot be found.
set -u
bin_dir="$(cd "$1" && pwd)"; case_name="$2"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
require_tools "xvfb xdotool imagemagick" Xvfb xdotool import convert compare identify

work="$(mktemp -d "${TMPDIR:-/tmp}"/vgafx-timectl-XXXXXX)"
prog=""; xvfb=""; wm=""
trap 'status=$?; kill $prog $wm $xvfb 2>/dev/null; wait 2>/dev/null; remove_work $status "$work"' EXIT

fail() { echo "FAIL: $*"; [[ -f "$work/err.txt" ]] && sed 's/^/  stderr: /' "$work/err.txt"; exit 1; }

# start NAME GEOMETRY [VAR=VALUE...] - the program in its data folder in a
# fresh X server (with a window manager when $with_wm is set, for full
# screen); sets $prog and $window.
with_wm=""
start() {
  local name="$1" geometry="$2"; shift 2
  kill $wm $xvfb 2>/dev/null; wait $wm $xvfb 2>/dev/null
  start_xvfb "$work" "$geometry"
  local up=""
  for _ in $(seq 200); do DISPLAY="$display" xdotool getdisplaygeometry >/dev/null 2>&1 && { up=1; break; }; sleep 0.1; done
  [[ -n "$up" ]] || fail "the X server $display did not come up"
  export DISPLAY="$display"
  if [[ -n "$with_wm" ]]; then openbox --sm-disable >/dev/null 2>&1 & wm=$!; sleep 1; fi
  unset VGAFX_HEADLESS
  mkdir -p "$work/data"
  if [[ -x "$bin_dir/datagen-$name" ]]; then "$bin_dir/datagen-$name" "$work/data" >/dev/null; fi
  (cd "$work/data" && exec env "$@" "$bin_dir/$name" </dev/null >"$work/out.txt" 2>"$work/err.txt") &
  prog=$!
  window=""
  for _ in $(seq 300); do
    window="$(xdotool search --name "^$name\$" 2>/dev/null | head -1)"
    [[ -n "$window" ]] && break
    alive || break
    sleep 0.1
  done
  [[ -n "$window" ]] || fail "no window named $name appeared"
}

key() { xdotool key --window "$window" "$@"; sleep 0.3; }
shot() { import -display "$display" -window "$window" "$work/$1.png"; }
alive() { kill -0 "$prog" 2>/dev/null; }
# The window's picture (square pixels at scale 2, so 640 x 400 from the
# window's top left) sampled back to 320 x 200: its pixel signature.
picture_signature() {
  convert "$work/$1.png" -crop 640x400+0+0 +repage -sample 320x200! "$work/$1-picture.png"
  identify -format '%#' "$work/$1-picture.png"
}
differing_pixels() { compare -metric AE "$@" null: 2>&1 | cut -d' ' -f1; }
seconds_now() { date +%s.%N; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$prog/stat"; }
wait_end() {
  for _ in $(seq 200); do alive || break; sleep 0.1; done
  alive && fail "the program did not end"
  wait "$prog"
}

case "$case_name" in
pause)
  start volblob 1024x768x24 VGAFX_SCALE=2
  t0=$(seconds_now)
  sleep 2
  key ctrl+o
  key Pause
  p0=$(seconds_now)
  sleep 0.5
  shot paused-a
  c0=$(cpu_ticks)
  sleep 2
  c1=$(cpu_ticks)
  shot paused-b
  n=$(differing_pixels "$work/paused-a.png" "$work/paused-b.png")
  echo "paused screenshots two seconds apart differ in $n pixels (status line shown)"
  [[ "$n" == 0 ]] || fail "the picture or the program clock moved while paused"
  cpu=$(( (c1 - c0) * 100 / ($(getconf CLK_TCK) * 2) ))
  echo "CPU use while paused: ${cpu}% of one core"
  [[ $cpu -le 5 ]] || fail "paused, volblob uses ${cpu}% of a core: the host spins"
  # The window still answers: resized while paused, it shows the held frame
  # at its new size.
  xdotool windowsize "$window" 800 500
  sleep 1
  shot resized
  size=$(identify -format '%wx%h' "$work/resized.png")
  convert "$work/resized.png" -crop 640x480+0+0 +repage "$work/resized-corner.png"
  redrawn=$(differing_pixels "$work/paused-b.png" "$work/resized-corner.png")
  echo "resized while paused: ${size}; $redrawn pixels of the old area drawn anew"
  [[ "$size" == 800x500 ]] || fail "the window did not take its new size while paused"
  [[ "$redrawn" -gt 1000 ]] || fail "resized while paused, the window was not drawn again"
  sleep 0.5
  key Pause
  p1=$(seconds_now)
  sleep 2
  key space
  t1=$(seconds_now)
  wait_end
  frames=$(awk '/^frames/ {print $3}' "$work/out.txt")
  rate=$(awk -F: '/^fps/ {print $2 + 0}' "$work/out.txt")
  running=$(awk "BEGIN{print ($t1 - $t0) - ($p1 - $p0)}")
  echo "volblob: $frames frames at $rate frames a second; ran ${running} s of $(awk "BEGIN{print $t1 - $t0}") s"
  [[ -n "$frames" && -n "$rate" ]] || fail "volblob printed no statistics"
  awk "BEGIN{exit !($rate >= 55 && $rate <= 75)}" || fail "the rate $rate is not near 70: the pause counted"
  # Running time covers the start-up too, so it bounds the frames from above.
  awk "BEGIN{exit !($frames <= 70 * $running + 20 && $frames >= 0.5 * 70 * ($running - 1.5))}" ||
    fail "$frames frames do not fit ${running} s of running time: the pause counted"
  ;;

step)
  # The headless frames of the same program, to compare with.
  mkdir -p "$work/cap"
  (cd "$work" && VGAFX_HEADLESS=1 VGAFX_FRAMES=1500 VGAFX_CAPTURE="$work/cap" "$bin_dir/flatblob" >/dev/null)
  identify -format '%# %f\n' "$work"/cap/frame-*.png >"$work/frames.txt"
  # flatblob's motion repeats, so a picture is the first frame that shows it
  frame_of() { awk -v s="$1" '$1 == s {sub(/frame-0*/, "", $2); sub(/\.png/, "", $2); print $2; exit}' "$work/frames.txt"; }
  signature_of() { awk -v f="$(printf 'frame-%06d.png' "$1")" '$2 == f {print $1}' "$work/frames.txt"; }
  start flatblob 1024x768x24 VGAFX_SCALE=2 VGAFX_LOOK=square
  sleep 2
  key Pause
  sleep 0.3
  shot step-0
  k=$(frame_of "$(picture_signature step-0)")
  [[ -n "$k" ]] || fail "the paused window shows no frame of the headless run"
  echo "paused at frame $k"
  for i in 1 2 3; do
    key ctrl+period
    shot "step-$i"
    got=$(picture_signature "step-$i")
    echo "step $i shows the picture of frame $(frame_of "$got")"
    [[ "$got" == "$(signature_of $((k + i)))" ]] || fail "step $i does not show frame $((k + i))"
  done
  xdotool keydown --window "$window" ctrl+period; sleep 1.5; xdotool keyup --window "$window" ctrl+period
  sleep 0.5
  shot held
  got=$(picture_signature held)
  moved=""
  for n in $(seq 1 40); do [[ "$(signature_of $((k + 3 + n)))" == "$got" ]] && { moved=$n; break; }; done
  echo "held for 1.5 s: ${moved:-more than 40} frames"
  [[ -n "$moved" && $moved -ge 3 && $moved -le 20 ]] || fail "a held step moved ${moved:-more than 40} frames (a readable repeat is a few a second)"
  key Pause
  alive || fail "flatblob ended"
  ;;

speed)
  start lumaric 1024x768x24 VGAFX_SCALE=2 VGAFX_CAPTURE="$work/cap"
  captured() { ls "$work/cap" 2>/dev/null | wc -l; }
  for _ in $(seq 150); do [[ $(captured) -gt 5 ]] && break; sleep 0.1; done
  [[ $(captured) -gt 5 ]] || fail "lumaric's show did not start"
  # frames per real second over 4 s
  rate() {
    local n0 n1 s0 s1
    n0=$(captured); s0=$(seconds_now); sleep 4; n1=$(captured); s1=$(seconds_now)
    awk "BEGIN{print ($n1 - $n0) / ($s1 - $s0)}"
  }
  base=$(rate)
  echo "1x: $base frames a second"
  awk "BEGIN{exit !($base > 10)}" || fail "lumaric runs at $base frames a second at 1x"
  # speed keys from 1x, the ratio expected
  while read -r keys ratio; do
    key ctrl+0
    for k in $keys; do key "$k"; done
    sleep 0.5
    r=$(rate)
    echo "after $keys: $r frames a second (expected $ratio of 1x)"
    awk "BEGIN{q = $r / $base; exit !(q > $ratio * 0.75 && q < $ratio * 1.25)}" ||
      fail "after $keys lumaric shows $r frames a second against $base at 1x, not $ratio times as many"
  done <<'EOF'
ctrl+minus 0.5
ctrl+equal 2
EOF
  key Escape
  wait_end
  ;;

hostkeys)
  start flatblob 1024x768x24 VGAFX_SCALE=2 VGAFX_KEYS_LEFT="$work/left.txt"
  sleep 1
  # every host key, each combination also undone (the step keys pause first)
  for k in Pause Pause ctrl+p ctrl+p ctrl+period ctrl+period ctrl+p ctrl+minus ctrl+KP_Subtract \
           ctrl+equal ctrl+KP_Add ctrl+0 ctrl+o ctrl+o ctrl+i ctrl+i ctrl+h ctrl+h ctrl+l ctrl+l ctrl+m \
           ctrl+m ctrl+l ctrl+x ctrl+x ctrl+x ctrl+shift+x ctrl+shift+x ctrl+x ctrl+x; do
    key "$k"
    alive || fail "the host key $k reached flatblob (it ended)"
  done
  sleep 0.5
  alive || fail "flatblob ended after the host keys"
  key space
  wait_end
  left=$(cat "$work/left.txt")
  echo "keys left in the queue: $left"
  [[ "$left" == 32 ]] || fail "the keyboard queue holds '$left', not just the space: a host key reached it"
  ;;

overlay)
  # The screenshot at the frame's own size, to compare with the captured frame.
  start flatblob 1024x768x24 VGAFX_SCALE=2 VGAFX_LOOK=square VGAFX_CAPTURE="$work/cap" VGAFX_SCREENSHOT=raw
  sleep 1.5
  xdotool mousemove --window "$window" 200 150
  key ctrl+o
  key ctrl+i
  key Pause
  sleep 0.3
  # F12 while the display is on: the saved screenshot is the program's picture
  key F12  # saved in the program's folder
  sleep 0.5
  shot with
  key F9  # recording: the status line says so
  shot recording
  key F9
  convert "$work/with.png" -crop 640x24+0+0 +repage "$work/status-off.png"
  convert "$work/recording.png" -crop 640x24+0+0 +repage "$work/status-on.png"
  [[ $(differing_pixels "$work/status-off.png" "$work/status-on.png") -gt 20 ]] ||
    fail "the status line does not change when a recording starts"
  key ctrl+o
  shot inspector
  # The pixel under the mouse: point at a pixel of the paused frame unlike
  # its four neighbours; the swatch at the start of the pixel line (bottom
  # left) shows its colour.
  last=$(ls "$work/cap" | tail -1)
  read -r px py colour < <(convert "$work/cap/$last" -crop 320x200+0+0 +repage txt:- |
    awk 'NR > 1 {split($1, xy, /[,:]/); for (i = 2; i <= NF; ++i) if ($i ~ /^#/) {c[xy[1], xy[2]] = $i; break}}
         END {for (y = 40; y < 160; ++y) for (x = 1; x < 319; ++x) {v = c[x, y]
                if (v != "#000000" && v != c[x-1, y] && v != c[x+1, y] && v != c[x, y-1] && v != c[x, y+1]) {print x, y, v; exit}}}')
  [[ -n "$colour" ]] || fail "no pixel of the paused frame stands out from its neighbours"
  xdotool mousemove --window "$window" $((2 * px + 1)) $((2 * py + 1))
  sleep 0.5
  shot pointed
  swatch=$(convert "$work/pointed.png" -crop 1x1+5+392 txt:- | awk 'NR > 1 {for (i = 1; i <= NF; ++i) if ($i ~ /^#/) {print $i; exit}}')
  echo "pixel ($px, $py) is $colour; the inspector's swatch shows $swatch"
  [[ "$swatch" == "$colour" ]] || fail "the inspector shows $swatch for the pixel ($px, $py) of colour $colour"
  key ctrl+i
  shot without
  capture=$(identify -format '%#' "$work/cap/$last")
  region_differs() {  # GEOMETRY: pixels that differ there with the display on and off
    convert "$work/with.png" -crop "$1" +repage "$work/with-region.png"
    convert "$work/without.png" -crop "$1" +repage "$work/without-region.png"
    differing_pixels "$work/with-region.png" "$work/without-region.png"
  }
  status=$(region_differs 640x24+0+0)
  palette=$(region_differs 200x200+440+24)
  echo "status line: $status pixels, palette corner: $palette pixels differ with the display on"
  [[ "$status" -gt 200 ]] || fail "no status line in the window"
  [[ "$palette" -gt 10000 ]] || fail "no palette grid in the window"
  [[ "$(picture_signature without)" == "$capture" ]] ||
    fail "the window without the display is not the captured frame $last"
  [[ "$(picture_signature with)" != "$capture" ]] || fail "the window with the display shows nothing more"
  saved=$(ls "$work/data"/flatblob-*.png 2>/dev/null | head -1)
  [[ -n "$saved" ]] || fail "F12 saved no screenshot"
  [[ "$(identify -format '%#' "$saved")" == "$capture" ]] || fail "the F12 screenshot shows more than the frame"
  echo "the capture $last and the F12 screenshot hold the picture alone"
  # The grid, entry by entry, against the captured frame's palette. In a
  # 640 x 400 window its cells are 10 pixels wide, from (477, 3), in rows of 16.
  identify -verbose "$work/cap/$last" | awk '/Colormap:/ {on = 1; next} on && /^ +[0-9]+:/ {print $3} on && !/^ +[0-9]+:/ {on = 0}' \
    >"$work/dac.txt"
  convert "$work/inspector.png" -crop 160x160+477+3 +repage -define sample:offset=45 -sample 16x16! txt:- |
    awk 'NR > 1 {print $3}' >"$work/grid.txt"
  [[ $(wc -l <"$work/dac.txt") == 256 ]] || fail "the captured frame has no palette of 256"
  diff -q "$work/dac.txt" "$work/grid.txt" >/dev/null ||
    fail "the grid does not show the DAC entries in order: $(diff "$work/dac.txt" "$work/grid.txt" | head -4 | tr '\n' ' ')"
  echo "the palette grid shows the 256 DAC entries in order"
  key Pause
  key space
  wait_end
  ;;

crt)
  require_tools openbox openbox  # full screen needs a window manager
  measure() {  # LOOK: sets $cpu and takes a screenshot LOOK.png
    start flatblob 1920x1080x24 VGAFX_FULLSCREEN=1 VGAFX_LOOK="$1"
    sleep 2
    read -r w h < <(xdotool getwindowgeometry "$window" | awk '/Geometry/ {split($2, g, "x"); print g[1], g[2]}')
    [[ "$w" == 1920 && "$h" == 1080 ]] || fail "the window is ${w}x${h}, not full screen"
    local c0 c1
    c0=$(cpu_ticks); sleep 5; c1=$(cpu_ticks)
    cpu=$(( (c1 - c0) * 100 / ($(getconf CLK_TCK) * 5) ))
    shot "$1"
    key Escape
    wait_end
  }
  with_wm=1
  measure sharp; sharp=$cpu
  measure crt; crt=$cpu
  echo "CPU use at 1920 x 1080 full screen: sharp ${sharp}%, CRT ${crt}% of one core"
  [[ $crt -lt 15 ]] || fail "the CRT look uses ${crt}% of one core (bound 15%)"
  # Scanlines: in the bright rows of the picture, every few rows one is
  # darker than the rows on both sides. The sharp look has none.
  scanlines() {
    convert "$work/$1.png" -crop 1440x1080+240+0 -colorspace Gray -scale 1x1080! -depth 8 gray:- | od -An -v -tu1 |
      awk '{for (i = 1; i <= NF; ++i) v[n++] = $i}
           END {for (i = 1; i < n - 1; ++i) if (v[i] > 20) {bright++; if (v[i] * 1.1 < v[i-1] && v[i] * 1.1 < v[i+1]) dips++}
                print (bright ? int(100 * dips / bright) : 0)}'
  }
  # Whole pixels: the window pixels of each picture pixel's block are all
  # the same (columns 4 apiece, rows 5, 5, 5, 5 and 4 in turn).
  blended_pixels() {  # PNG X Y W H PIC_W PIC_H
    convert "$1" -crop "$4x$5+$2+$3" +repage -depth 8 rgb:- | od -An -v -tu1 -w$(( $4 * 3 )) |
      awk -v W="$4" -v H="$5" -v pw="$6" -v ph="$7" '
        { row = int(NR - 1); source = int(row * ph / H)
          if (source != last) { for (i = 1; i <= NF; ++i) ref[i] = $i; last = source }
          for (x = 0; x < W; ++x) {
            first = int((int(x * pw / W) * W + pw - 1) / pw)   # the block'"'"'s first column
            for (c = 1; c <= 3; ++c)
              if ($(3 * x + c) != $(3 * first + c) || $(3 * x + c) != ref[3 * x + c]) { bad++; break }
          } }
        BEGIN { last = -1 } END { print bad + 0 }'
  }
  blended="$(blended_pixels "$work/sharp.png" 320 60 1280 960 320 200)"
  echo "sharp at 1920 x 1080: $blended window pixels differ from their picture pixel's block"
  [[ "$blended" == 0 ]] || fail "the sharp look is not whole pixels at 4x ($blended pixels differ)"
  echo "rows darker than both neighbours: sharp $(scanlines sharp)%, CRT $(scanlines crt)%"
  [[ $(scanlines crt) -ge 15 ]] || fail "the CRT look shows no scanlines"
  [[ $(scanlines sharp) -lt 5 ]] || fail "the sharp look shows scanlines"
  ;;

*)
  echo "unknown case $case_name"; exit 2 ;;
esac
echo "ok: $case_name"
exit 0
