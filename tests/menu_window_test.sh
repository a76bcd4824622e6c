#!/usr/bin/env bash
# menu_window_test.sh ROOT - the menu as a user meets it, through ./vgafx
# under a window manager (openbox on a private Xvfb), on a pseudo-terminal:
# the menu opens showing nine tiles; Enter on the third tile shows volblob
# in the menu's window (one X window, in its place); the window moved and
# volblob ended with Esc brings the menu back there, in the same window,
# with volblob selected (the title names the selection); D fills in
# volblob's data folder keeping a file of the user's; Esc quits the menu
# with status 0 and the terminal as it was, also after a program it started
# was killed outright; SIGTERM to ./vgafx menu ends the menu and its
# program. volblob's tile plays its program once its data folder is
# written (menu_tiles_window_test.sh follows the live tiles further).
# Without a display, `./vgafx` alone prints the usage. Exits 77 (skipped)
# when a tool is missing.
set -u
root="$(cd "$1" && pwd)"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
source "$(dirname "${BASH_SOURCE[0]}")/testlib.sh"
require_tools "xvfb openbox wmctrl xdotool imagemagick bsdutils" Xvfb openbox wmctrl xdotool import convert script
[[ -x "$root/build/bin/vgafx-viewer" ]] || { echo "SKIPPED: vgafx-viewer is not built (libsdl2-ttf-dev)"; exit 77; }

work="$(mktemp -d "${TMPDIR:-/tmp}"/vgafx-menu-XXXXXX)"
session="" wm=""
trap 'status=$?; kill $session "$wm" "$xvfb" 2>/dev/null; wait 2>/dev/null; remove_work $status "$work"' EXIT
start_xvfb "$work" 1024x768x24
export DISPLAY="$display"
unset VGAFX_HEADLESS VGAFX_WINDOW VGAFX_WINDOW_OUT VGAFX_SCALE VGAFX_FULLSCREEN
export VGAFX_DATA="$work/data"  # the data folders the menu's picks write, the test's own
start_window_manager "$work" || { echo "FAIL: the window manager did not start"; exit 1; }

failed=0
fail() { echo "FAIL: $*"; failed=1; }
finish() { [[ $failed -eq 0 ]] || { echo "--- the menu's messages:"; cat "$work/menu.err" 2>/dev/null; }; exit $failed; }

# place WINDOW: "X Y W H" of its picture area on the screen.
place() {
  xdotool getwindowgeometry "$1" 2>/dev/null |
    awk '/Position/ {split($2, p, ","); x = p[1]; y = p[2]} /Geometry/ {split($2, g, "x"); print x, y, g[1], g[2]}'
}
near() { local d=$(( $1 - $2 )); [[ ${d#-} -le 4 ]]; }
# key WINDOW KEY: to the window, activated first (the keys go to the focus).
key() { xdotool windowactivate --sync "$1" 2>/dev/null; sleep 0.3; xdotool key "$2"; }

# The whole session on a pseudo-terminal, between two readings of its settings.
term="$work/term"
timeout 240 script -qec "stty -a > $term.before; cd $root && ./vgafx menu 2> $work/menu.err; echo \$? > $work/status; stty -a > $term.after" /dev/null \
  </dev/null >"$work/script.log" 2>&1 &
session=$!

wait_for_window "vgafx menu: flatblob" 120
[[ -n "$window" ]] || { fail "no menu window appeared (selected: flatblob)"; finish; }
menu_window="$window"
sleep 1  # mapped and framed
read -r mx my mw mh <<<"$(place "$menu_window")"
# The tiles are filled with one colour: nine large regions of it (tried for
# a while: a loaded machine may not have drawn the window yet).
for _ in $(seq 20); do
  import -display "$display" -window "$menu_window" "$work/menu.png"
  tiles=$(convert "$work/menu.png" -fill black +opaque "rgb(34,46,70)" -fill white -opaque "rgb(34,46,70)" \
            -define connected-components:verbose=true -connected-components 4 null: 2>/dev/null |
          awk -v least=$(( mw * mh / 100 )) '$NF == "srgb(255,255,255)" && $(NF-1) > least' | wc -l)
  [[ "$tiles" == 9 ]] && break
  sleep 0.5
done
if [[ "$tiles" != 9 ]]; then fail "the menu shows $tiles tiles, not 9"
else echo "ok: the menu opens at $mx,$my (${mw}x$mh) with nine tiles"; fi
[[ -n "${VGAFX_MENU_SHOT:-}" ]] && cp "$work/menu.png" "$VGAFX_MENU_SHOT"

# The third tile: two steps right; the title follows the selection.
key "$menu_window" Right
key "$menu_window" Right
wait_for_window "vgafx menu: volblob" 10
[[ -n "$window" ]] || fail "two steps right do not select volblob ($(xdotool getwindowname "$menu_window" 2>/dev/null))"
key "$menu_window" Return

wait_for_window volblob 60
if [[ -z "$window" ]]; then fail "Enter on volblob's tile opened no volblob window"; finish; fi
sleep 1
read -r vx vy vw vh <<<"$(place "$window")"
if [[ "$window" != "$menu_window" ]]; then fail "volblob is shown in a window of its own ($window, the menu's $menu_window)"
elif [[ -n "$(xdotool search --name '^vgafx menu: ' 2>/dev/null)" ]]; then fail "the menu's window stays open while volblob runs"
elif ! near "$vx" "$mx" || ! near "$vy" "$my" || [[ "$vw" != "$mw" || "$vh" != "$mh" ]]; then
  fail "volblob opened at $vx,$vy (${vw}x$vh), not where the menu was ($mx,$my, ${mw}x$mh)"
else echo "ok: volblob opens where the menu was"; fi

# Moved, then ended with Esc: the menu comes back where volblob was left.
xdotool windowmove "$window" 20 10 2>/dev/null
sleep 1
read -r lx ly _ _ <<<"$(place "$window")"
key "$window" Escape
wait_for_window "vgafx menu: volblob" 60
if [[ -z "$window" ]]; then fail "the menu did not come back with volblob selected"; finish; fi
sleep 1
read -r bx by bw bh <<<"$(place "$window")"
if [[ "$window" != "$menu_window" ]]; then fail "the menu came back in another window ($window, before $menu_window)"
elif ! grep -q "^vgafx: menu: ./vgafx run volblob ended with status 0; volblob selected\$" "$work/menu.err"; then
  fail "the menu does not say that volblob ended and is selected"
elif ! near "$bx" "$lx" || ! near "$by" "$ly" || [[ "$bw" != "$mw" || "$bh" != "$mh" ]]; then
  fail "the menu came back at $bx,$by (${bw}x$bh), not where volblob was left ($lx,$ly, ${mw}x$mh)"
else echo "ok: the menu comes back where volblob was left ($bx,$by), volblob selected"; fi

# volblob's tile plays its program (its data folder is written now): two
# pictures of the menu differ.
sleep 2
import -display "$display" -window "$window" "$work/live1.png"
sleep 0.5
import -display "$display" -window "$window" "$work/live2.png"
changed="$(compare -metric AE "$work/live1.png" "$work/live2.png" null: 2>&1)"
if [[ "${changed%% *}" =~ ^[0-9]+$ && "${changed%% *}" -gt 100 ]]; then echo "ok: volblob's tile plays ($changed pixels changed)"
else fail "volblob's tile does not play (pixels changed: $changed)"; fi

# D writes what volblob's data folder lacks and keeps (and names) the user's
# own files: a palette of the user's in place of the generated one, the
# generated texture removed.
printf 'my own palette' >"$VGAFX_DATA/volblob/texture.pal"
rm -f "$VGAFX_DATA/volblob/texture2.raw"
key "$window" d
for _ in $(seq 600); do grep -q "data --programs volblob ended" "$work/menu.err" && break; sleep 0.1; done
wait_for_window "vgafx menu: volblob" 60
if ! grep -q "^vgafx: menu: ./vgafx data --programs volblob ended with status 0; volblob selected\$" "$work/menu.err"; then
  fail "D did not write volblob's data folder through ./vgafx data --programs volblob"
elif [[ "$(cat "$VGAFX_DATA/volblob/texture.pal")" != "my own palette" ]]; then
  fail "D replaced the user's texture.pal"
elif ! grep -q "kept the files already in $VGAFX_DATA/volblob: texture.pal" "$work/menu.err"; then
  fail "D did not name the user's texture.pal it kept"
elif [[ ! -s "$VGAFX_DATA/volblob/texture2.raw" ]]; then
  fail "D did not write the texture2.raw the folder lacked"
elif [[ -z "$window" ]]; then fail "the menu did not come back after D"
else echo "ok: D writes what volblob's data folder lacks, keeps the user's file, and the menu comes back"; fi

# Esc quits; the terminal is as it was before the menu and volblob.
key "$window" Escape
for _ in $(seq 100); do [[ -s "$work/status" ]] && break; sleep 0.1; done
if [[ "$(cat "$work/status" 2>/dev/null)" != 0 ]]; then fail "the menu ended with status '$(cat "$work/status" 2>/dev/null)', not 0"
elif ! cmp -s "$term.before" "$term.after"; then fail "the terminal changed:"; diff "$term.before" "$term.after"
else echo "ok: Esc quits the menu (status 0), the terminal as before"; fi
wait "$session" 2>/dev/null
session=""

# The pid of the process running EXE (read from /proc), empty when none.
pid_of() {
  local proc
  for proc in /proc/[0-9]*; do
    [[ "$(readlink "$proc/exe" 2>/dev/null)" == "$1" ]] && { echo "${proc#/proc/}"; return; }
  done
}

# A program the menu started, killed outright (SIGKILL: no way to put the
# terminal back itself): the menu comes back and the terminal is as it was
# once the menu ends.
timeout 120 script -qec "stty -a > $term.before-kill; cd $root && ./vgafx menu 2> $work/kill.err; stty -a > $term.after-kill" /dev/null \
  </dev/null >"$work/kill.log" 2>&1 &
session=$!
wait_for_window "vgafx menu: flatblob" 120
menu_window="$window"
key "$menu_window" Return
wait_for_window flatblob 60
program="$(pid_of "$root/build/bin/flatblob")"
if [[ -z "$program" ]]; then fail "Enter on flatblob's tile started no flatblob"
else
  kill -KILL "$program"
  # The window says what happened until Esc; then the menu is back.
  for _ in $(seq 100); do grep -q "flatblob ended with signal 9" "$work/kill.err" && break; sleep 0.1; done
  grep -q "^vgafx: flatblob ended with signal 9\$" "$work/kill.err" || fail "the killed flatblob is not told"
  key "$menu_window" Escape
  wait_for_window "vgafx menu: flatblob" 60
  if [[ -z "$window" ]]; then fail "the menu did not come back after its flatblob was killed"
  else
    key "$window" Escape
    wait "$session" 2>/dev/null
    if ! cmp -s "$term.before-kill" "$term.after-kill"; then
      fail "a program killed under the menu left the terminal changed:"; diff "$term.before-kill" "$term.after-kill"
    else echo "ok: a program killed under the menu leaves the terminal as it was"; fi
  fi
fi
kill "$session" 2>/dev/null; wait "$session" 2>/dev/null
session=""

# SIGTERM to ./vgafx menu, as a desktop launcher or a process manager sends
# it, ends the entry point, the menu and the program the menu started.
(cd "$root" && exec ./vgafx menu </dev/null >/dev/null 2>"$work/term.err") &
session=$!
wait_for_window "vgafx menu: flatblob" 120
key "$window" Return
wait_for_window flatblob 60
kill -TERM "$session"
for _ in $(seq 100); do
  kill -0 "$session" 2>/dev/null || running_program "$root/build/bin/vgafx-viewer" "$root/build/bin/flatblob" || break
  sleep 0.1
done
if kill -0 "$session" 2>/dev/null; then fail "SIGTERM did not end ./vgafx menu"
elif running_program "$root/build/bin/vgafx-viewer"; then fail "SIGTERM to ./vgafx menu left the menu running"
elif running_program "$root/build/bin/flatblob"; then fail "SIGTERM to ./vgafx menu left the menu's flatblob running"
else wait "$session"; echo "ok: SIGTERM ends ./vgafx menu (status $?), its menu and the program it started"; fi
session=""

# ./vgafx alone: the usage when there is no display, or none that opens.
for case in "none:env -u DISPLAY -u WAYLAND_DISPLAY" "dead:env -u WAYLAND_DISPLAY DISPLAY=:9999"; do
  name="${case%%:*}"
  status=0
  (cd "$root" && ${case#*:} ./vgafx >"$work/alone-$name.out" 2>"$work/alone-$name.err") || status=$?
  if [[ "$status" != 2 ]] || ! grep -q '^usage: ./vgafx COMMAND' "$work/alone-$name.out"; then
    fail "./vgafx with display '$name' ended with $status and did not print the usage"; cat "$work/alone-$name.err"
  else echo "ok: ./vgafx with display '$name' prints the usage (status 2)"; fi
done

# The entry point's data for the programs named, which D uses.
status=0
(cd "$root" && ./vgafx data "$work/some" --programs volblob,flatblob >"$work/some.out" 2>&1) || status=$?
if [[ "$status" != 0 || ! -d "$work/some/volblob" || -e "$work/some/twirlix" ]]; then
  fail "data --programs volblob,flatblob: status $status, folders: $(ls "$work/some" 2>/dev/null | tr '\n' ' ')"
  cat "$work/some.out"
elif ! grep -q "flatblob has no generated data" "$work/some.out"; then fail "data --programs does not say flatblob has no data"
else echo "ok: data --programs writes only the folders named"; fi
status=0
(cd "$root" && ./vgafx data "$work/none" --programs volblob,nosuch >"$work/none.out" 2>&1) || status=$?
if [[ "$status" != 2 || -e "$work/none" ]]; then fail "data --programs with a misspelt name: status $status"
else echo "ok: data --programs refuses a misspelt name before writing"; fi

finish
