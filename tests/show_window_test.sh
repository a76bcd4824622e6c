#!/usr/bin/env bash
# show_window_test.sh ROOT - the show and the window keys in real windows under
# Xvfb with a window manager (openbox): one close of a window ends its program
# normally and the show goes on with the next, whose window opens where the
# last one was left; PageDown and PageUp go to the
# next and the previous program; F12 and F9 write into the folder the command
# was started from and name the whole path; the terminal is as it was after a
# show. Exits 77 (skipped) when Xvfb,
# openbox, wmctrl or xdotool cannot be found.
set -u
root="$1"
for tool in Xvfb openbox wmctrl xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
work="$(mktemp -d "${TMPDIR:-/tmp}"/vgafx-showwin-XXXXXX)"
show=""
trap 'status=$?; [[ -n "$show" ]] && kill "$show" 2>/dev/null; kill "$wm" "$xvfb" 2>/dev/null; wait 2>/dev/null; remove_work $status "$work"' EXIT
source "$root/tests/xvfb.sh"
source "$root/tests/testlib.sh"
start_xvfb "$work" 1024x768x24
export DISPLAY="$display"
unset VGAFX_HEADLESS WAYLAND_DISPLAY
openbox >"$work/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 50); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
failed=0
fail() { echo "FAIL: $*"; failed=1; }
mkdir -p "$work/caller"
cd "$work/caller"

window_of() {  # NAME: waits up to 20 s for its window and prints its id
  local id=""
  for _ in $(seq 200); do
    id="$(xdotool search --name "^$1" 2>/dev/null | head -1)"
    [[ -n "$id" ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
wait_for_line() {  # FILE PATTERN: up to 20 s
  for _ in $(seq 200); do grep -q "$2" "$1" && return 0; sleep 0.1; done
  return 1
}
start_show() {  # LOG ARGS...
  local log="$1"; shift
  "$root/vgafx" show "$@" >"$log" 2>&1 &
  show=$!
}
end_show() {  # waits up to 20 s for the show to end; sets $status
  status=0
  for _ in $(seq 200); do kill -0 "$show" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$show" 2>/dev/null && { kill -TERM "$show"; sleep 2; }
  wait "$show" || status=$?
  show=""
}

# One close: the program ends as on Esc (volblob prints its frame count), the
# show goes on with the next; closing that one ends the show normally.
start_show "$work/close.log" --seconds 60 --programs volblob,flatblob
if id="$(window_of volblob)"; then
  sleep 1
  xdotool windowmove "$id" 100 80 windowsize "$id" 500 400
  sleep 1
  left="$(xdotool getwindowgeometry "$id" | tail -2)"
  wmctrl -i -c "$id"
  wait_for_line "$work/close.log" "show: volblob ran" || fail "one close did not end volblob"
  grep -q "show: volblob ran .* ended with status 0" "$work/close.log" || fail "one close: volblob did not end normally"
  grep -qi "frames" "$work/close.log" || fail "one close: volblob printed no frame count"
  if id="$(window_of flatblob)"; then
    sleep 1
    [[ "$(xdotool getwindowgeometry "$id" | tail -2)" == "$left" ]] ||
      fail "flatblob's window did not open where volblob's was left: $(xdotool getwindowgeometry "$id")"
    wmctrl -i -c "$id"
  else
    fail "after one close the show did not go on with flatblob"
  fi
else
  fail "no volblob window appeared"
fi
end_show
[[ "$status" == 0 ]] || fail "the show ended with status $status after its last program was closed"
grep -q "program 2 of 2 — flatblob" "$work/close.log" || fail "the show did not start its second program after one close"

# PageDown goes to the next program, PageUp back to the previous one.
start_show "$work/steer.log" --seconds 60 --programs flatblob,dotwave,volblob
if id="$(window_of flatblob)"; then
  sleep 1
  # Keys that end a window go to the focused window through the keyboard
  # itself: sent to the window, the release would find it gone and the key
  # would stay held, repeating into the next program.
  xdotool windowactivate --sync "$id" key Next
  # The next window may take the closed one's id: look it up once the show
  # has started the next program and the window has settled.
  if wait_for_line "$work/steer.log" "program 2 of 3 — dotwave" && sleep 1 && id="$(window_of dotwave)"; then
    xdotool windowactivate --sync "$id" key Prior
    wait_for_line "$work/steer.log" "show: dotwave ran" || fail "PageUp did not end dotwave"
    sleep 1
    [[ "$(grep -c 'program 1 of 3 — flatblob' "$work/steer.log")" -ge 2 ]] || fail "PageUp did not go back to flatblob"
  else
    fail "PageDown did not go on to dotwave"
  fi
else
  fail "no flatblob window appeared"
fi
kill -TERM "$show" 2>/dev/null
end_show
[[ "$status" == 143 ]] || fail "SIGTERM ended the show with status $status"
sleep 0.5
running_program "$root"/build/bin/{flatblob,dotwave,volblob} && fail "a program of the show outlived it"

# F12 and F9 write into the caller's folder and name the whole path.
mkdir -p "$work/fdata"
"$root/vgafx" run flatblob --data "$work/fdata" >"$work/keys.log" 2>&1 &
run=$!
if id="$(window_of flatblob)"; then
  sleep 1
  xdotool key --window "$id" F12
  xdotool key --window "$id" F9
  sleep 1
  xdotool key --window "$id" F9
  sleep 0.5
  xdotool key --window "$id" space
fi
for _ in $(seq 100); do kill -0 "$run" 2>/dev/null || break; sleep 0.1; done
kill "$run" 2>/dev/null; wait "$run" 2>/dev/null
ls "$work"/caller/*.png >/dev/null 2>&1 || fail "F12 wrote no screenshot into the caller's folder: $(cat "$work/keys.log")"
ls "$work"/caller/*.gif >/dev/null 2>&1 || fail "F9 wrote no recording into the caller's folder: $(cat "$work/keys.log")"
grep -q "$work/caller/" "$work/keys.log" || fail "the saved files are not named by their whole path: $(cat "$work/keys.log")"
[[ -z "$(ls -A "$work/fdata")" ]] || fail "F12/F9 wrote into the data folder: $(ls "$work/fdata")"

# The terminal is as it was after a show, ended by its time and by Ctrl+C.
if command -v script >/dev/null 2>&1; then
  for ending in "" "timeout --preserve-status -s INT 3"; do
    script -qec "stty -a >$work/tty.before; $ending $root/vgafx show --seconds 2 --programs flatblob,dotwave; \
                 stty -a >$work/tty.after" /dev/null >"$work/tty.log" 2>&1
    cmp -s "$work/tty.before" "$work/tty.after" ||
      { fail "the show (${ending:-ended by its time}) left the terminal changed"; diff "$work/tty.before" "$work/tty.after"; }
  done
fi

for log in close steer keys; do echo "--- $log"; cat "$work/$log.log"; done
[[ $failed -eq 0 ]] && echo "the show goes on after a close and can be steered; F12 and F9 write where the user is"
exit $failed
