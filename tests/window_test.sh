#!/usr/bin/env bash
# window_test.sh BIN_DIR NAME KEY [SECONDS] - a program in a real window under Xvfb.
#
# Starts a private X server, runs build/bin/NAME in its data folder, waits for
# its window, takes a screenshot after SECONDS (default 2) that must show more
# than a black screen, sends KEY (an xdotool key name) to the window and
# expects the program to end within twenty seconds (lumaric fades out and
# shows its closing banner first). Exits 77 (skipped) with a
# clear message when Xvfb, xdotool or ImageMagick cannot be found.
set -u
bin_dir="$(cd "$1" && pwd)"; name="$2"; key="$3"; settle="${4:-2}"
for tool in Xvfb xdotool import convert; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (install xvfb xdotool imagemagick)"
    exit 77
  fi
done

work="$(mktemp -d "${TMPDIR:-/tmp}"/vgafx-window-XXXXXX)"
trap 'status=$?; kill "$prog" "$xvfb" 2>/dev/null; wait 2>/dev/null; remove_work $status "$work"' EXIT

source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
start_xvfb "$work" 1024x768x24
for _ in $(seq 50); do DISPLAY="$display" xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
export DISPLAY="$display"
unset VGAFX_HEADLESS

data="$work/data"; mkdir -p "$data"
if [[ -x "$bin_dir/datagen-$name" ]]; then "$bin_dir/datagen-$name" "$data" >/dev/null; fi
(cd "$data" && exec "$bin_dir/$name" </dev/null >"$work/out.txt" 2>"$work/err.txt") &
prog=$!

wait_for_window "$name"
if [[ -z "$window" ]]; then
  echo "FAIL: no window named $name appeared"; cat "$work/err.txt"; exit 1
fi
# CPU use over the settling time: a program that waits must not spin a core.
read -r u0 s0 < <(awk '{print $14, $15}' "/proc/$prog/stat")
sleep "$settle"
read -r u1 s1 < <(awk '{print $14, $15}' "/proc/$prog/stat")
cpu=$(( (u1 + s1 - u0 - s0) * 100 / ($(getconf CLK_TCK) * settle) ))
echo "CPU use while running: ${cpu}% of one core"
if [[ $cpu -gt 60 ]]; then echo "FAIL: $name spins a core"; exit 1; fi
import -display "$display" -window root "$work/shot.png"
mean="$(convert "$work/shot.png" -colorspace Gray -format '%[fx:mean*1000]' info:)"
echo "screenshot mean brightness (per mille): $mean"
if [[ -n "${VGAFX_WINDOW_SHOTS:-}" ]]; then cp "$work/shot.png" "$VGAFX_WINDOW_SHOTS/$name.png"; fi
# A black screen is 0. vermiq's thin curve on black lights about one pixel in
# a thousand of the screen, depending on where the curve is: the bar stays
# well below that.
if awk "BEGIN{exit !($mean < 0.2)}"; then
  echo "FAIL: the window shows a black screen"; exit 1
fi

xdotool key --window "$window" "$key"
for _ in $(seq 200); do
  kill -0 "$prog" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$prog" 2>/dev/null; then
  echo "FAIL: $name did not end on the key $key"; exit 1
fi
wait "$prog"; status=$?
echo "$name ended with status $status"
cat "$work/out.txt"
exit 0
