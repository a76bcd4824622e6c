#!/usr/bin/env bash
# launcher_test.sh ROOT - the entry point as a user meets it, run from a folder
# of its own: the packages each command installs, paths taken from the
# caller's folder (run, data, the converters), --data that names no folder,
# data folders written without deleting or overwriting a user's files (a full
# disk on a small tmpfs when the test may mount one), a rebuild after an edit
# and silence when nothing changed, list, the help texts and refused options,
# and the one no-display message of every program.
set -u
root="$1"
vgafx="$root/vgafx"
source "$root/tests/testlib.sh"
work="$(mktemp -d "${TMPDIR:-/tmp}"/vgafx-launcher-XXXXXX)"
mounted=""
trap 'status=$?; [[ -n "$mounted" ]] && umount $mounted 2>/dev/null; remove_work $status "$work"' EXIT  # inner mounts first
failed=0
fail() { echo "FAIL: $*"; failed=1; }
ok() { echo "ok: $*"; }
mkdir -p "$work/caller"
cd "$work/caller"

# --- packages: running installs no test, benchmark or browser tool ------------------
run_packages="$("$vgafx" packages run)"
test_packages="$("$vgafx" packages test)"
bench_packages="$("$vgafx" packages bench)"
for tool in clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool \
            imagemagick openbox wmctrl ffmpeg emscripten chromium node-acorn; do
  grep -qx "$tool" <<<"$run_packages" && fail "running installs the test tool $tool"
done
# command | a package it must install | one it must not
while read -r command needs not; do
  list="$("$vgafx" packages "$command")"
  grep -qx "$needs" <<<"$list" || fail "$command does not install $needs"
  [[ "$not" == - ]] || ! grep -qx "$not" <<<"$list" || fail "$command installs $not"
done <<'EOF'
run libsdl2-dev libgtest-dev
gallery cmake libbenchmark-dev
convert libpng-dev clang
test libgtest-dev -
test libbenchmark-dev -
test libsdl2-dev -
bench libbenchmark-dev libgtest-dev
EOF
[[ -n "$run_packages" && -n "$test_packages" && -n "$bench_packages" ]] && ok "package sets by command"

# --- a suite that cannot run is a skip in the summary, and no pass in CI ---------
# The web packages look missing and cannot be installed (fake dpkg-query,
# apt-get and sudo in front of PATH): the browser suite is skipped, said in
# the summary line, and the run ends 0 on a desk but 1 in CI.
mkdir -p "$work/fakebin"
printf '#!/bin/sh\n/usr/bin/dpkg-query "$@" | grep -v "^emscripten "\n' >"$work/fakebin/dpkg-query"
printf '#!/bin/sh\necho "E: no network here" >&2\nexit 100\n' >"$work/fakebin/apt-get"
printf '#!/bin/sh\nexec "$@"\n' >"$work/fakebin/sudo"
chmod +x "$work/fakebin"/*
for ci in "" true; do
  out="$(PATH="$work/fakebin:$PATH" CI="$ci" "$vgafx" test browser 2>&1)"; status=$?
  want=0; [[ "$ci" == true ]] && want=1
  [[ $status -eq $want ]] || fail "test browser without its packages (CI='$ci') ended $status, not $want: $out"
  tail -1 <<<"$out" | grep -q "skipped.*the browser tests" ||
    fail "test browser without its packages (CI='$ci') does not say it skipped them last: $(tail -1 <<<"$out")"
  grep -q "all tests passed" <<<"$out" && fail "test browser without its packages says all tests passed"
done
out="$("$vgafx" test nosuch 2>&1)"; status=$?
[[ $status -eq 2 ]] && grep -q "unknown test suite 'nosuch'" <<<"$out" || fail "test nosuch ($status): $out"
ok "a skipped suite is a skip"

# --- paths from the caller's folder -------------------------------------------------
"$vgafx" run flatblob --headless --frames 3 --capture caps --record run.gif >/dev/null 2>"$work/run.err" ||
  { cat "$work/run.err"; fail "run flatblob with relative --capture and --record failed"; }
[[ -f caps/frame-000003.png ]] || fail "--capture caps did not write into the caller's folder"
[[ "$(head -c 6 run.gif 2>/dev/null)" == GIF89a ]] || fail "--record run.gif did not write into the caller's folder"
"$vgafx" data gen >/dev/null 2>"$work/data.err" || { cat "$work/data.err"; fail "data gen failed"; }
[[ -s gen/lumaric/mask.vtx ]] || fail "data gen did not write into the caller's folder"
"$vgafx" run lumaric --headless --frames 5 --data gen/lumaric --capture lcaps >/dev/null 2>&1
[[ -f lcaps/frame-000005.png ]] || fail "run --data gen/lumaric did not run lumaric on the caller's folder"
"$vgafx" convert image caps/frame-000001.png --to grey256 grey.raw >/dev/null 2>&1
[[ "$(stat -c %s grey.raw 2>/dev/null)" == 65536 ]] || fail "convert image with relative paths wrote no grey.raw"
printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 2 4\nf 1 3 4\nf 2 3 4\n' >model.obj
mkdir -p mesh
"$vgafx" convert mesh model.obj mesh >/dev/null 2>&1
[[ -s mesh/mask.vtx && -s mesh/mask.fct ]] || fail "convert mesh with relative paths wrote no mask files"
# The run command a converter prints works from the folder it was started in.
"$vgafx" convert mesh model.obj --into mine >"$work/into.out" 2>&1 || fail "convert mesh --into mine failed: $(cat "$work/into.out")"
command="$(grep -A1 '^run it with' "$work/into.out" | tail -1)"
[[ "$command" == *"vgafx run lumaric --data mine" ]] || fail "convert --into printed no run command: $(cat "$work/into.out")"
eval "$command --headless --frames 2 --capture intocaps" >/dev/null 2>&1 || fail "the printed '$command' does not run from here"
[[ -f intocaps/frame-000002.png ]] || fail "the printed '$command' ran nothing"
ok "relative paths are the caller's"

# --- --data that names no folder ----------------------------------------------------
echo "keep me" >important.txt
# program | --data | what the message names
while read -r name data names; do
  out="$("$vgafx" run "$name" --headless --frames 2 --data "$data" 2>&1)"; status=$?
  [[ $status -eq 2 ]] || fail "run $name --data $data: status $status, not 2"
  grep -qF "$names" <<<"$out" || fail "run $name --data $data: the message does not name $names: $out"
done <<'EOF'
lumaric nosuch /caller/nosuch
flatblob no/such/folder /caller/no/such/folder
lumaric important.txt /caller/important.txt
flatblob important.txt /caller/important.txt
EOF
[[ ! -e nosuch && ! -e no ]] || fail "--data with a missing folder created it"
[[ "$(cat important.txt)" == "keep me" ]] || fail "--data with a file changed the file"
ok "--data names the missing folder or the file"

# --- data folders: nothing of the user's is removed or overwritten -----------------
mkdir -p own/lumaric/texture.raw
echo notes >own/lumaric/notes.txt
echo "my mesh" >own/lumaric/mask.vtx
echo inside >own/lumaric/texture.raw/mine.txt
out="$("$vgafx" data own 2>&1)" || fail "data own failed: $out"
[[ "$(cat own/lumaric/notes.txt)" == notes ]] || fail "data removed or changed the user's notes.txt"
[[ "$(cat own/lumaric/mask.vtx)" == "my mesh" ]] || fail "data overwrote the user's mask.vtx without --force"
[[ "$(cat own/lumaric/texture.raw/mine.txt)" == inside ]] || fail "data removed a folder in place of a data file"
grep -q "kept.*mask.vtx" <<<"$out" || fail "data did not say it kept mask.vtx: $out"
[[ -s own/lumaric/mask.fct && -s own/volblob/texture2.raw ]] || fail "data did not write the other files"
"$vgafx" data own --force >/dev/null 2>&1 || fail "data own --force failed"
cmp -s own/lumaric/mask.vtx gen/lumaric/mask.vtx || fail "data --force did not replace mask.vtx"
[[ "$(cat own/lumaric/notes.txt)" == notes ]] || fail "data --force removed the user's notes.txt"
[[ "$(cat own/lumaric/texture.raw/mine.txt)" == inside ]] || fail "data --force removed a folder in place of a data file"
ls -A own | grep -q '^\.' && fail "data left a temporary folder: $(ls -A own)"
ok "data keeps the user's files, --force replaces only generated ones"

# --missing (what ./vgafx bench writes): only the folders that do not exist or are empty.
mkdir -p part/volblob part/lumaric
echo mine >part/lumaric/notes.txt
out="$("$vgafx" data part --missing --programs lumaric,volblob,vermiq 2>&1)" || fail "data --missing failed: $out"
[[ -s part/volblob/texture.pal ]] || fail "data --missing did not write the empty volblob folder"
[[ "$(ls part/lumaric)" == notes.txt ]] || fail "data --missing wrote into lumaric's folder, which had a file: $(ls part/lumaric)"
[[ "$out" == "vgafx: wrote $work/caller/part/volblob"$'\n'"vgafx: vermiq has no generated data" ]] ||
  fail "data --missing said: $out"
ok "data --missing writes only the missing and empty folders"

# A first run writes the data folder and leaves nothing hidden beside or in
# it; so does one with --data and an empty folder.
mkdir -p empty
VGAFX_DATA=fresh "$vgafx" run lumaric --headless --frames 2 >/dev/null 2>"$work/fresh.err" ||
  fail "run lumaric into a fresh data root failed: $(cat "$work/fresh.err")"
"$vgafx" run lumaric --headless --frames 2 --data empty >/dev/null 2>&1 || fail "run lumaric --data empty failed"
[[ -s fresh/lumaric/mask.vtx && -s empty/mask.vtx ]] || fail "run lumaric wrote no data set"
for folder in fresh fresh/lumaric empty .; do
  ls -A "$folder" | grep -q '^\.' && fail "run lumaric left a temporary in $folder: $(ls -A "$folder" | grep '^\.')"
done
# A folder holding only what a generator killed outright leaves (its hidden
# temporary folder) still gets its set.
mkdir -p killed/.lumaric.new-AbCdEf
"$vgafx" run lumaric --headless --frames 2 --data killed >/dev/null 2>"$work/killed.err" ||
  fail "run lumaric into a folder with a stale temporary failed: $(cat "$work/killed.err")"
ok "a first run leaves no temporary folder"

# --programs: an empty name is refused in one line; a name given twice is
# written once, and nothing is said to be kept.
out="$("$vgafx" data twice --programs ,lumaric 2>&1)"; status=$?
[[ $status -eq 2 && "$out" == "vgafx: --programs ',lumaric' has an empty name"* && $(wc -l <<<"$out") -eq 1 ]] ||
  fail "data --programs ,lumaric: status $status: $out"
out="$("$vgafx" data twice --programs lumaric,lumaric 2>&1)" || fail "data --programs lumaric,lumaric failed: $out"
grep -q kept <<<"$out" && fail "data --programs lumaric,lumaric says it kept files it wrote: $out"
[[ -s twice/lumaric/mask.vtx ]] || fail "data --programs lumaric,lumaric wrote nothing"
ok "--programs with an empty or a repeated name"

# Ctrl+C part way: the command ends with the signal's status and leaves no
# temporary folder behind.
status=0
timeout --preserve-status -s INT 0.5 "$vgafx" data stopped >/dev/null 2>&1 || status=$?
if [[ $status -eq 130 ]]; then
  ls -A stopped 2>/dev/null | grep -q '^\.' && fail "Ctrl+C left a temporary folder in data's folder: $(ls -A stopped)"
elif [[ $status -eq 0 ]]; then
  echo "note: data finished within half a second, before Ctrl+C"
else
  fail "Ctrl+C ended data with status $status"
fi

# A full disk: the generator fails, the user's folder stays as it was.
if [[ "$(id -u)" -eq 0 ]] && mkdir -p "$work/small" && mount -t tmpfs -o size=256k tmpfs "$work/small" 2>/dev/null; then
  mounted="$work/small"
  mkdir -p "$work/small/lumaric"
  echo notes >"$work/small/lumaric/notes.txt"
  if "$vgafx" data "$work/small" >/dev/null 2>"$work/full.err"; then fail "data on a full disk reported success"; fi
  [[ "$(cat "$work/small/lumaric/notes.txt" 2>/dev/null)" == notes ]] || fail "data on a full disk removed the user's notes.txt"
  ls -A "$work/small" | grep -q '^\.' && fail "data on a full disk left a temporary folder"
  [[ -z "$(ls "$work/small/lumaric" | grep -v notes.txt)" ]] || fail "data on a full disk left a partial set: $(ls "$work/small/lumaric")"
  # A run into a data folder on a disk too small for the set: it fails in
  # one line and leaves no partial file (every file moved by a rename).
  mkdir -p "$work/small/tiny"
  mount -t tmpfs -o size=256k tmpfs "$work/small/tiny" && mounted="$work/small/tiny $work/small"
  "$vgafx" run lumaric --headless --frames 5 --data "$work/small/tiny" >/dev/null 2>"$work/tiny.err"; status=$?
  [[ $status -eq 1 ]] || fail "run lumaric on a small disk: status $status"
  [[ $(wc -l <"$work/tiny.err") -eq 1 ]] && grep -q "No space left on device" "$work/tiny.err" ||
    fail "run lumaric on a small disk did not say why in one line: $(cat "$work/tiny.err")"
  [[ -z "$(ls -A "$work/small/tiny")" ]] || fail "run lumaric on a small disk left files: $(ls -lA "$work/small/tiny")"
  # A read-only data root: one line, status 1.
  mount -o remount,ro "$work/small/tiny"
  "$vgafx" data "$work/small/tiny" >/dev/null 2>"$work/ro.err"; status=$?
  [[ $status -eq 1 && $(wc -l <"$work/ro.err") -eq 1 ]] && grep -q "Read-only file system" "$work/ro.err" ||
    fail "data into a read-only folder: status $status: $(cat "$work/ro.err")"
  umount "$work/small/tiny"
  umount "$work/small"; mounted=""
  ok "data on a full disk fails and keeps the folder as it was"
else
  echo "note: no tmpfs could be mounted; the full-disk case is left out"
fi

# --- a rebuild after an edit, silence when nothing changed ----------------------------
# An edit of the effect's sources (the core's too): run rebuilds the program,
# and nothing it does not use (the core's test binary stays as it was).
before="$(stat -c %y "$root/build/bin/flatblob")"
tests_before="$(stat -c %y "$root/build/bin/flatblob_tests" 2>/dev/null)"
touch "$root"/flatblob/*.cpp
"$vgafx" run flatblob --headless --frames 2 >/dev/null 2>"$work/edit.err"
grep -q "building flatblob" "$work/edit.err" || fail "run after an edit did not say it rebuilds: $(cat "$work/edit.err")"
[[ "$(stat -c %y "$root/build/bin/flatblob")" != "$before" ]] ||
  fail "run after an edit ran the old binary"
[[ "$(stat -c %y "$root/build/bin/flatblob_tests" 2>/dev/null)" == "$tests_before" ]] ||
  fail "run flatblob also rebuilt the tests"
"$vgafx" run flatblob --headless --frames 2 >/dev/null 2>"$work/again.err"
grep -q '^vgafx:' "$work/again.err" && fail "run with nothing changed printed: $(cat "$work/again.err")"
ok "run rebuilds after an edit and is silent otherwise"

# --- the packages are asked of dpkg once --------------------------------------------
mkdir -p "$work/shim"
printf '#!/bin/sh\necho "$*" >>"%s"\nexec /usr/bin/dpkg-query "$@"\n' "$work/dpkg-queries" >"$work/shim/dpkg-query"
chmod +x "$work/shim/dpkg-query"
PATH="$work/shim:$PATH" "$vgafx" run flatblob --headless --frames 2 >/dev/null 2>&1 || fail "run with the dpkg-query shim failed"
queries="$(grep -c "^-W" "$work/dpkg-queries" 2>/dev/null)"
[[ "$queries" == 1 ]] || fail "run asked dpkg-query ${queries:-0} times, not once"
[[ "$queries" == 1 ]] && ok "run asks dpkg about its packages in one query"

# --- settings: refused in the programs' own words, naming the option -------------------
# option | value | the program's variable
while read -r option value variable; do
  out="$("$vgafx" run flatblob --headless "$option" "$value" 2>&1)"; status=$?
  want="$(cd "$work" && env VGAFX_FROM_FLAGS="$variable" "$variable=$value" "$root/build/bin/flatblob" 2>&1 >/dev/null)"
  [[ $status -eq 2 ]] || fail "run $option $value: status $status, not 2"
  [[ "$out" == "$want" ]] || fail "run $option $value said '$out', the program says '$want'"
  grep -q -- "^vgafx: $option \"$value\" is malformed: " <<<"$out" || fail "run $option $value does not name $option: $out"
done <<'EOF'
--time 29:00:00 VGAFX_TIME
--scale 20 VGAFX_SCALE
--frames 0 VGAFX_FRAMES
--keys 1:escape VGAFX_KEYS
--look blurry VGAFX_LOOK
--record-size 16:9 VGAFX_RECORD_SIZE
--replay-format avi VGAFX_REPLAY_FORMAT
EOF
out="$("$vgafx" show --headless --scale 17 2>&1)"; status=$?
[[ $status -eq 2 ]] && grep -q '^vgafx: --scale "17" is malformed' <<<"$out" || fail "show --scale 17: status $status: $out"
out="$("$vgafx" run flatblob --headless --replay missing.session 2>&1)"; status=$?
[[ $status -eq 2 && "$out" == "vgafx: --replay \"$work/caller/missing.session\": cannot read it (No such file or directory)" ]] ||
  fail "run --replay of a missing file: status $status: $out"
# Watching rebuilds the program in its window: headless there is none.
for headless in "--headless --watch" "--watch --headless"; do
  out="$("$vgafx" run flatblob $headless 2>&1)"; status=$?
  [[ $status -eq 2 && "$out" == "vgafx: --watch rebuilds the program and continues it in its window; it cannot be used with --headless" ]] ||
    fail "run flatblob $headless: status $status: $out"
done
# The old build holds the capture folder while the new one catches up.
out="$("$vgafx" run flatblob --watch --capture watchcaps 2>&1)"; status=$?
[[ $status -eq 2 && "$out" == "vgafx: --watch cannot be used with --capture or --capture-view" && ! -e watchcaps ]] ||
  fail "run flatblob --watch --capture: status $status: $out"

# A leading zero is a decimal number, not bash's octal.
out="$("$vgafx" run flatblob --headless --frames 08 --capture zero 2>&1)" || fail "run --frames 08 failed: $out"
[[ -z "$out" && "$(ls zero | wc -l)" == 8 ]] || fail "run --frames 08 ran $(ls zero | wc -l) frames and said: $out"
ok "settings are refused in the programs' words, naming the option"

# --- list, help, refused options ------------------------------------------------------
list="$("$vgafx" list)"
for name in $(manifest_programs); do
  grep -qF "$(manifest_field "$name" line)" <<<"$list" || fail "list does not describe $name"
  grep -qE "^$name +(built|not built) " <<<"$list" || fail "list does not say whether $name is built"
done
help="$("$vgafx" --help)"
for key in F11 F12 F9 PageDown closing; do grep -q "$key" <<<"$help" || fail "--help does not mention $key"; done
for args in "run --help" "run -h" "run flatblob --help" "run lumaric -h"; do
  # shellcheck disable=SC2086
  out="$("$vgafx" $args 2>&1)" || fail "$args failed"
  grep -q "usage: ./vgafx run" <<<"$out" || fail "$args does not print the run usage"
done
out="$("$vgafx" bench --nosuch 2>&1)"; status=$?
[[ $status -eq 2 ]] && grep -q "unknown option '--nosuch'" <<<"$out" || fail "bench accepted --nosuch ($status): $out"
for args in "run flatblob --record x.avi" "run flatblob --look blurry" "run flatblob --record-size 16:9" "data a b"; do
  # shellcheck disable=SC2086
  "$vgafx" $args >/dev/null 2>&1 && fail "$args was accepted"
done
# The collection's own messages all start "vgafx: " (the converters' and the
# generators' too), whichever program says them.
mkdir -p "$work/odd/volblob/texture.pal"
for args in "convert image $work/nosuch.png --to grey256 $work/x.raw" "convert mesh $work/nosuch.obj $work/mesh-out" \
            "run flatblob --scale 99" "show --programs nosuch" "data $work/odd --programs volblob"; do
  # shellcheck disable=SC2086
  first="$("$vgafx" $args 2>&1 >/dev/null </dev/null | head -1)"
  [[ "$first" == "vgafx: "* ]] || fail "'$args' says its first line without the vgafx: prefix: $first"
done
out="$("$vgafx" convert --help 2>&1)" || fail "convert --help failed"
grep -q '^usage: ./vgafx convert image ' <<<"$out" && grep -q '^usage: ./vgafx convert mesh ' <<<"$out" ||
  fail "convert --help does not name the converters as typed: $(grep usage <<<"$out")"
grep -q '^usage: convert-' <<<"$out" && fail "convert --help names the converters' binaries"
"$vgafx" convert image --help 2>&1 | grep -q '^usage: ./vgafx convert image ' || fail "convert image --help does not name it as typed"
grep -- '--replay-format' <<<"$("$vgafx" run --help)" | grep -q 'Ctrl+R' || fail "run --help does not say --replay-format is Ctrl+R's"
ok "list, help and refused options"

# --- without a display, every program says the same under the entry point ----------------
messages=""
for name in $(manifest_programs); do
  line="$(cd "$work/caller" && env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$vgafx" run "$name" </dev/null 2>&1 >/dev/null |
          grep -i 'display' | head -1)"
  [[ -n "$line" ]] || { fail "$name without a display says nothing of it"; continue; }
  grep -q -- '--headless' <<<"$line" || fail "$name without a display does not name --headless: $line"
  grep -q 'VGAFX_HEADLESS' <<<"$line" && fail "$name without a display speaks of VGAFX_HEADLESS to a user of ./vgafx: $line"
  messages+="${line#"$name"}"$'\n'
done
[[ "$(sort -u <<<"$messages" | grep -c .)" -le 1 ]] || fail "the programs' no-display messages differ: $messages"
[[ $failed -eq 0 ]] && echo "launcher: all cases passed"
exit $failed
