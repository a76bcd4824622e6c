#!/usr/bin/env bash
# menu_tiles_window_test.sh ROOT - the menu's live tiles, under openbox on a
# private Xvfb, read from the window's pictures and from the viewer's log of
# its tiles (VGAFX_MENU_TILES): each program tile whose data folder is there
# plays its program (two pictures of the window differ in exactly those
# tiles; none is uploaded more than 25 times a second), a tile without data
# keeps its still; while another window has the focus, or the menu's is
# minimised, every engine is held and nothing is uploaded, and the same
# engines go on when the menu has the focus again; a tile under the detail
# pane is held; Enter enlarges the selected tile's own engine into the
# window while the other tiles are held (and Ctrl+R saves the seconds since
# Enter: a preview keeps no frames for it), and when the menu comes back they
# go on and the picked tile plays from a new start; Esc ends every engine.
# Exits 77 (skipped) when a tool is missing.
set -u
root="$(cd "$1" && pwd)"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
require_tools "xvfb openbox wmctrl xdotool imagemagick" Xvfb openbox wmctrl xdotool import convert compare
[[ -x "$root/build/bin/vgafx-viewer" ]] || { echo "SKIPPED: vgafx-viewer is not built (libsdl2-ttf-dev)"; exit 77; }

work="$(mktemp -d "${TMPDIR:-/tmp}"/vgafx-tiles-XXXXXX)"
menu="" other="" wm=""
trap 'status=$?; kill $menu $other "$wm" "$xvfb" 2>/dev/null; wait 2>/dev/null; remove_work $status "$work"' EXIT
start_xvfb "$work" 1024x768x24
export DISPLAY="$display"
unset VGAFX_HEADLESS VGAFX_WINDOW VGAFX_WINDOW_OUT VGAFX_SCALE VGAFX_FULLSCREEN
start_window_manager "$work" || { echo "FAIL: the window manager did not start"; exit 1; }

failed=0
fail() { echo "FAIL: $*"; failed=1; }
finish() {
  [[ $failed -eq 0 ]] || { echo "--- the viewer's messages:"; cat "$work/menu.err"; echo "--- its tiles:"; tail -5 "$log"; }
  exit $failed
}

# Three programs that need no generated data get their folders; the other
# six have none and keep their stills.
export VGAFX_DATA="$work/data"
playing=(flatblob dotflare dotwave)
for name in "${playing[@]}"; do mkdir -p "$VGAFX_DATA/$name"; done
export VGAFX_MENU_TILES="$work/tiles.log"
log="$VGAFX_MENU_TILES"
touch "$log"

lines() { wc -l <"$log"; }
# settle: true once two more lines are written, so that the last one tells
# a whole second after now.
settle() {
  local want=$(( $(lines) + 2 ))
  for _ in $(seq 200); do [[ $(lines) -ge $want ]] && return 0; sleep 0.1; done
  return 1
}
# tile NAME: "STATE UPLOADS PID" of the tile in the last line.
tile() { tail -1 "$log" | awk -v n="$1" '{for (i = 3; i <= NF; i++) {split($i, f, ":"); if (f[1] == n) print f[2], f[3], f[4]}}'; }
# all_held: no tile played or was uploaded in the last line.
all_held() { tail -1 "$log" | awk '{for (i = 3; i <= NF; i++) {split($i, f, ":"); if (f[2] == "playing" || f[3] > 0) exit 1}}'; }
# pids: the engines of the tiles that play, "NAME=PID ...".
pids() { local n; for n in "${playing[@]}"; do read -r _ _ pid <<<"$(tile "$n")"; printf '%s=%s ' "$n" "$pid"; done; }
# tiles_play NAME...: each of them played and was uploaded in the last line.
tiles_play() {
  local n state uploads
  for n in "$@"; do
    read -r state uploads _ <<<"$(tile "$n")"
    [[ "$state" == playing && "$uploads" -gt 0 ]] || return 1
  done
}
key() { xdotool windowactivate --sync "$1" 2>/dev/null; sleep 0.3; xdotool key "$2"; }
pid_of() {
  local proc
  for proc in /proc/[0-9]*; do
    [[ "$(readlink "$proc/exe" 2>/dev/null)" == "$1" ]] && { echo "${proc#/proc/}"; return; }
  done
}
# moving_tiles A B: how many tiles (the regions of the tile colour in A)
# differ by more than 100 pixels between the window's pictures A and B.
moving_tiles() {
  local box count=0 changed
  for box in $(convert "$1" -fill black +opaque "rgb(34,46,70)" -fill white -opaque "rgb(34,46,70)" \
                 -define connected-components:verbose=true -connected-components 4 null: 2>/dev/null |
               awk '$NF == "srgb(255,255,255)" && $(NF-1) > 10000 {print $2}'); do
    convert "$1" -crop "$box" +repage "$work/crop-a.png"
    convert "$2" -crop "$box" +repage "$work/crop-b.png"
    changed="$(compare -metric AE "$work/crop-a.png" "$work/crop-b.png" null: 2>&1)"
    [[ "${changed%% *}" =~ ^[0-9]+$ && "${changed%% *}" -gt 100 ]] && count=$((count + 1))
  done
  echo "$count"
}

# Run from the work folder: what Ctrl+R saves goes there.
(cd "$work" && exec "$root/vgafx" menu </dev/null >"$work/menu.out" 2>"$work/menu.err") &
menu=$!
wait_for_window "vgafx menu: flatblob" 120
[[ -n "$window" ]] || { fail "no menu window appeared"; finish; }
menu_window="$window"
for _ in $(seq 600); do tiles_play "${playing[@]}" && break; sleep 0.1; done

# They play; the others keep their stills.
if ! tiles_play "${playing[@]}"; then fail "the tiles with data do not play: $(tail -1 "$log")"; finish; fi
for name in volblob lumaric twirlix; do
  read -r state _ _ <<<"$(tile "$name")"
  [[ "$state" == waiting ]] || fail "$name has no data folder, and its tile is $state"
done
import -display "$display" -window "$menu_window" "$work/a.png"
sleep 0.5
import -display "$display" -window "$menu_window" "$work/b.png"
moving="$(moving_tiles "$work/a.png" "$work/b.png")"
if [[ "$moving" != "${#playing[@]}" ]]; then fail "$moving tiles move between two pictures, not ${#playing[@]}"
else echo "ok: the ${#playing[@]} tiles with data move, the six without keep their stills"; fi
# Never more than 25 uploads a tile a second (one more for a second that ran long).
too_many="$(awk 'last {s = ($1 - last) / 1e9; for (i = 3; i <= NF; i++) {split($i, f, ":"); if (f[3] > 25 * s + 1) print f[1] "=" f[3] " in " s " s"}} {last = $1}' "$log")"
[[ -z "$too_many" ]] || fail "tiles uploaded too often: $too_many"

# Another window takes the focus: everything is held, nothing is uploaded;
# with the focus back the same engines go on.
before="$(pids)"
mkdir "$work/other"
(cd "$work/other" && VGAFX_WINDOW=600,400,320,240 exec "$root/build/bin/flatblob" </dev/null >/dev/null 2>&1) &
other=$!
for _ in $(seq 100); do
  active="$(xdotool getactivewindow 2>/dev/null)"
  [[ -n "$active" && "$active" != "$menu_window" ]] && break
  sleep 0.1
done
if [[ "$active" == "$menu_window" ]]; then fail "the other window did not take the focus"
elif ! settle || ! all_held; then fail "with the focus elsewhere the tiles are not held: $(tail -1 "$log")"
else echo "ok: with the focus in another window every tile is held and nothing is uploaded"; fi
kill "$other"; wait "$other" 2>/dev/null; other=""
xdotool windowactivate --sync "$menu_window" 2>/dev/null
settle
if ! tiles_play "${playing[@]}"; then fail "with the focus back the tiles do not play: $(tail -1 "$log")"
elif [[ "$(pids)" != "$before" ]]; then fail "the engines were started again ($(pids)), not resumed ($before)"
else echo "ok: with the focus back the same engines go on"; fi

# Minimised: held; restored: they go on.
xdotool windowminimize --sync "$menu_window" 2>/dev/null
if ! settle || ! all_held; then fail "minimised, the tiles are not held: $(tail -1 "$log")"
else echo "ok: minimised, every tile is held"; fi
xdotool windowactivate --sync "$menu_window" 2>/dev/null
settle
tiles_play "${playing[@]}" && [[ "$(pids)" == "$before" ]] || fail "restored, the same engines do not go on: $(tail -1 "$log")"

# The detail pane of flatblob covers the two columns beside it: dotflare's
# tile (the last column) is held, the first column plays on.
key "$menu_window" Tab
settle
read -r state uploads _ <<<"$(tile dotflare)"
if [[ "$state" != held || "$uploads" != 0 ]] || ! tiles_play flatblob dotwave; then
  fail "under the detail pane dotflare is $state ($uploads uploads): $(tail -1 "$log")"
else echo "ok: the tile under the detail pane is held, the others play"; fi
key "$menu_window" Tab
settle
tiles_play "${playing[@]}" || fail "with the pane closed the tiles do not all play: $(tail -1 "$log")"

# Enter enlarges flatblob's own engine; the others are held meanwhile.
read -r _ _ shown <<<"$(tile flatblob)"
key "$menu_window" Return
wait_for_window flatblob 30
sleep 0.5
if [[ "$window" != "$menu_window" ]]; then fail "flatblob is not shown in the menu's window"
elif [[ "$(pid_of "$root/build/bin/flatblob")" != "$shown" ]]; then
  fail "the flatblob shown ($(pid_of "$root/build/bin/flatblob")) is not its tile's engine ($shown)"
elif ! tail -1 "$log" | grep -q "dotflare:held:.* dotwave:held:"; then fail "the other tiles are not held while flatblob runs: $(tail -1 "$log")"
else echo "ok: Enter enlarges flatblob's tile engine into the window, the other tiles are held"; fi
for name in dotflare dotwave; do
  read -r _ _ pid <<<"$(tile "$name")"
  [[ -d "/proc/$pid" ]] || fail "$name's engine ended while flatblob ran"
done
# A preview keeps no frames for Ctrl+R; enlarged it keeps them from then on.
sleep 2
key "$menu_window" ctrl+r
for _ in $(seq 300); do grep -q "saved the replay" "$work/menu.err" && break; sleep 0.1; done
video="$(ls "$work"/flatblob-*-replay.mp4 2>/dev/null | head -1)"
seconds="$([[ -n "$video" ]] && ffprobe -v error -show_entries format=duration -of csv=p=0 "$video" 2>/dev/null)"
if [[ -z "$video" ]]; then fail "Ctrl+R in the enlarged flatblob saved no replay"
elif command -v ffprobe >/dev/null && ! awk -v s="$seconds" 'BEGIN { exit !(s > 1 && s < 8) }'; then
  fail "the replay of the enlarged flatblob lasts $seconds s, not the seconds since Enter"
else echo "ok: Ctrl+R in the enlarged flatblob saves the seconds since Enter ($seconds s)"; fi
key "$menu_window" Escape
wait_for_window "vgafx menu: flatblob" 30
for _ in $(seq 100); do settle; tiles_play "${playing[@]}" && break; done
read -r _ _ again <<<"$(tile flatblob)"
if ! tiles_play "${playing[@]}"; then fail "the tiles do not play when the menu comes back: $(tail -1 "$log")"
elif [[ "$(pids | sed 's/flatblob=[0-9]* //')" != "$(sed 's/flatblob=[0-9]* //' <<<"$before")" ]]; then
  fail "the held engines were not resumed: $(pids), before $before"
elif [[ "$again" == "$shown" ]]; then fail "flatblob's tile plays its old engine again"
else echo "ok: back in the menu the held tiles go on and flatblob's plays from a new start"; fi

# Esc: the menu ends, and every engine with it.
key "$menu_window" Escape
for _ in $(seq 100); do kill -0 "$menu" 2>/dev/null || break; sleep 0.1; done
status=0
wait "$menu" || status=$?
menu=""
if [[ "$status" != 0 ]]; then fail "the menu ended with status $status"
elif running_program "$root/build/bin/flatblob" "$root/build/bin/dotflare" "$root/build/bin/dotwave"; then
  fail "a tile's engine outlived the menu"
else echo "ok: Esc ends the menu and every tile's engine"; fi
finish
