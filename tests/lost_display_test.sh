#!/usr/bin/env bash
# lost_display_test.sh BIN_DIR - a program whose display goes away ends at
# once and cleanly: the X server killed under it (on a terminal and without
# one), its window destroyed by another client, or its connection cut
# (x_kill_client, when it was built). Each face is tried (mode
# 13h, the 16-colour screen, the true-colour console). The program must end
# within two seconds with status 1 and the one line "vgafx: the display was
# lost", leave the terminal as it found it and its recording finished.
# Exits 77 (skipped) without Xvfb, xdotool or script.
set -u
bin_dir="$(cd "$1" && pwd)"
for tool in Xvfb xdotool script; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
work="$(mktemp -d "${TMPDIR:-/tmp}"/vgafx-lost-XXXXXX)"
xvfb=""
trap 'status=$?; kill $xvfb 2>/dev/null; wait 2>/dev/null; remove_work $status "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The run, in the shell that script(1) starts: the program in the
# background, the display taken away once its window is up (xdotool --sync
# waits for it), then its status
# and how long it took to end (ms); a watchdog kills a program that hangs.
# HOW is "kill" (the X server), "destroy" (the window) or "cut" (the
# program's connection to the server).
run_lost() {  # NAME HOW OUT
  local name="$1" how="$2" out="$3" take
  local find="export DISPLAY=$display; w=\$(xdotool search --name '^$name\$' | head -1)"
  case "$how" in
    kill) take="kill $xvfb" ;;
    destroy) take="$find; xdotool windowclose \$w" ;;
    cut) take="$find; $bin_dir/x_kill_client \$w" ;;
  esac
  cat <<EOF
cd $work/data-$name
DISPLAY=$display VGAFX_RECORD=$out.gif $bin_dir/$name >$out.out 2>$out.err &
p=\$!
DISPLAY=$display timeout 30 xdotool search --sync --name '^$name\$' >/dev/null
$take
t=\$(date +%s%N)
(sleep 8; kill -9 \$p 2>/dev/null) &
w=\$!
wait \$p; s=\$?
echo "\$s \$(( (\$(date +%s%N) - t) / 1000000 ))" > $out.status
kill \$w 2>/dev/null
EOF
}

check() {  # CASE OUT [terminal]
  local case="$1" out="$2" status ms
  read -r status ms < "$out.status" 2>/dev/null || { fail "$case: no status"; return; }
  if [[ "$status" != 1 ]]; then fail "$case: status $status, not 1 ($(head -c 300 "$out.err"))"
  elif [[ "$ms" -gt 2000 ]]; then fail "$case: took $ms ms to end"
  elif [[ "$(cat "$out.err")" != "vgafx: the display was lost" ]]; then fail "$case: said '$(head -c 300 "$out.err")'"
  elif [[ "$(tail -c 1 "$out.gif" 2>/dev/null | od -An -tx1 | tr -d ' ')" != 3b ]]; then fail "$case: the recording is not finished"
  elif [[ $# -gt 2 ]] && ! cmp -s "$out.before" "$out.after"; then
    fail "$case: the terminal was left changed:"; diff "$out.before" "$out.after"
  else echo "ok: $case ended in $ms ms, status 1, recording finished${3:+, terminal as before}"; fi
}

for name in flatblob vermiq twirlix; do
  [[ -x "$bin_dir/$name" ]] || continue
  mkdir -p "$work/data-$name"
  [[ -x "$bin_dir/datagen-$name" ]] && "$bin_dir/datagen-$name" "$work/data-$name" >/dev/null
  hows=(kill destroy)
  [[ -x "$bin_dir/x_kill_client" ]] && hows+=(cut)
  for how in "${hows[@]}"; do
    # On a terminal: its settings before and after must be the same.
    out="$work/$name-$how-tty"
    start_xvfb "$work" 640x480x24
    run_lost "$name" "$how" "$out" > "$out.sh"
    timeout 30 script -qec "stty -a > $out.before; bash $out.sh; stty -a > $out.after" /dev/null >"$out.log" 2>&1
    kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null
    check "$name, display lost by $how, on a terminal" "$out" terminal
  done
  # Without a terminal.
  out="$work/$name-kill-notty"
  start_xvfb "$work" 640x480x24
  run_lost "$name" kill "$out" > "$out.sh"
  timeout 30 bash "$out.sh" </dev/null >/dev/null 2>&1
  wait "$xvfb" 2>/dev/null
  check "$name, X server killed, no terminal" "$out"
done
exit $failed
