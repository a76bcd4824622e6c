#!/usr/bin/env bash
# show_test.sh ROOT - ./vgafx show (headless) plays the manifest's programs in
# its order, or the ones --programs names in theirs, ends each once its time is
# up and reports every one; a misspelt name is refused before anything runs,
# even without a display; --loop goes on past the last program until Ctrl+C,
# which ends the show and the program it was showing.
set -u
root="$1"
source "$root/tests/testlib.sh"
work="$(mktemp -d "${TMPDIR:-/tmp}"/vgafx-show-XXXXXX)"
trap 'status=$?; remove_work $status "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }
cd "$work"

# The whole collection, one second each, in the manifest's order.
out="$("$root/vgafx" show --headless --seconds 1 2>&1)" || fail "the show failed: $out"
want="$(manifest_programs | awk '{ n[NR] = $1 } END { for (i = 1; i <= NR; i++) print "program " i " of " NR " — " n[i] }')"
got="$(grep -o 'program [0-9]* of [0-9]* — [a-z]*' <<<"$out")"
[[ "$got" == "$want" ]] || fail "the show did not play the manifest's programs in order:"$'\n'"$got"
for name in $(manifest_programs); do
  grep -q "show: $name ran .* ended with status" <<<"$out" || fail "$name not reported"
done

# --programs picks and orders.
out="$("$root/vgafx" show --headless --seconds 1 --programs dotwave,flatblob 2>&1)" || fail "show --programs failed: $out"
got="$(grep -o 'program [0-9]* of [0-9]* — [a-z]*' <<<"$out" | tr '\n' ,)"
[[ "$got" == "program 1 of 2 — dotwave,program 2 of 2 — flatblob," ]] || fail "--programs dotwave,flatblob played $got"
for name in dotwave flatblob; do
  grep -q "show: $name ran .* ended with status 0" <<<"$out" || fail "$name did not end with status 0 once its time was up"
done

# A misspelt name: refused at once, with or without a display, and nothing written.
for display in "" ":99"; do
  out="$(env -u WAYLAND_DISPLAY DISPLAY="$display" "$root/vgafx" show --programs flatblob,flatblub 2>&1)"; status=$?
  [[ $status -eq 2 ]] || fail "a misspelt program (DISPLAY='$display') gave status $status"
  grep -q "unknown program 'flatblub'" <<<"$out" || fail "the misspelt name is not named: $out"
  grep -q gallery <<<"$out" && fail "a misspelt program still wrote the gallery: $out"
done

# --loop runs past the last program until Ctrl+C.
status=0
timeout --preserve-status -s INT 5 "$root/vgafx" show --headless --loop --seconds 1 --programs flatblob,dotwave \
  >"$work/loop.log" 2>&1 || status=$?
[[ $status -eq 130 ]] || fail "Ctrl+C ended the looping show with status $status"
starts="$(grep -c 'program 1 of 2 — flatblob' "$work/loop.log")"
[[ $starts -ge 2 ]] || fail "--loop did not start the collection again: $(cat "$work/loop.log")"
sleep 0.5
running_program "$root"/build/bin/{flatblob,dotwave} && fail "a program of the show outlived Ctrl+C"
[[ $failed -eq 0 ]] && echo "the show plays, picks, orders, loops and stops"
exit $failed
