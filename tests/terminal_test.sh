#!/usr/bin/env bash
# terminal_test.sh BIN_DIR - every program leaves the terminal as it found it,
# whichever way it ends: interrupted (Ctrl+C's SIGINT, and SIGTERM) while it
# runs in a window, and through its failure path when no display can be
# opened. Each run happens on a pseudo-terminal (script(1)); the terminal's
# settings before and after the run must be the same, and an interrupted
# window recording must be a finished GIF. Exits 77 (skipped) without Xvfb.
set -u
bin_dir="$(cd "$1" && pwd)"
for tool in Xvfb script xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
work="$(mktemp -d "${TMPDIR:-/tmp}"/vgafx-terminal-XXXXXX)"
trap 'status=$?; kill "$xvfb" 2>/dev/null; wait 2>/dev/null; remove_work $status "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
source "$(dirname "${BASH_SOURCE[0]}")/testlib.sh"
start_xvfb "$work" 800x600x24
failed=0

# Runs COMMAND on a pseudo-terminal between two readings of its settings.
on_terminal() {  # OUT INPUT COMMAND
  local out="$1" input="$2" command="$3"
  printf '%s' "$input" | timeout 60 script -qec "stty -a > $out.before; $command; stty -a > $out.after" /dev/null \
    >"$out.log" 2>&1
}

for name in $(manifest_programs); do
  [[ -x "$bin_dir/$name" ]] || continue
  data="$work/$name"; mkdir -p "$data"
  [[ -x "$bin_dir/datagen-$name" ]] && "$bin_dir/datagen-$name" "$data" >/dev/null
  for sig in INT TERM; do
    out="$work/$name-$sig"
    # The signal comes once the program's window is up (xdotool --sync waits for it).
    on_terminal "$out" "" "cd $data; DISPLAY=$display VGAFX_RECORD=$out.gif $bin_dir/$name & DISPLAY=$display timeout 30 xdotool search --sync --name '^$name\$' >/dev/null; kill -$sig \$!; wait \$!; echo status \$? > $out.status"
    status="$(cat "$out.status" 2>/dev/null)"
    want=$(( 128 + $(kill -l "$sig") ))
    if [[ "$status" != "status $want" ]]; then
      echo "FAIL: $name did not end cleanly on SIG$sig ($status)"; failed=1
    elif ! cmp -s "$out.before" "$out.after"; then
      echo "FAIL: $name after SIG$sig left the terminal changed:"; diff "$out.before" "$out.after"; failed=1
    elif [[ "$(tail -c 1 "$out.gif" 2>/dev/null | od -An -tx1 | tr -d ' ')" != 3b ]]; then
      echo "FAIL: $name after SIG$sig left no finished recording ($status)"; failed=1
    else
      echo "ok: $name ended by SIG$sig ($status), terminal as before, recording finished"
    fi
  done
  # No display: every program takes its failure path; a key answers the
  # ones that wait for one.
  out="$work/$name-nodisplay"
  on_terminal "$out" "xxxx" "cd $data && env -u DISPLAY -u WAYLAND_DISPLAY $bin_dir/$name; echo status \$? > $out.status"
  if ! cmp -s "$out.before" "$out.after"; then
    echo "FAIL: $name without a display left the terminal changed:"; diff "$out.before" "$out.after"; failed=1
  else
    echo "ok: $name without a display ($(cat "$out.status" 2>/dev/null)), terminal as before"
  fi
done
exit $failed
