#!/usr/bin/env bash
# gallery_test.sh ROOT - ./vgafx gallery writes a GIF and a PNG still of every
# built program, a PNG of each of its views, and an index page naming them all: valid files, the same bytes
# on a second run, no clip whose last frame outlasts the others, the README's
# stills left alone by a gallery written elsewhere; and Ctrl+C ends it with no
# page and no unfinished file.
set -eu
root="$1"
source "$root/tests/testlib.sh"
work="$(mktemp -d "${TMPDIR:-/tmp}"/vgafx-gallery-XXXXXX)"
trap 'status=$?; remove_work $status "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
stills_stamp() { stat -c '%n %y' "$root"/docs/stills/*.png 2>/dev/null || true; }

before="$(stills_stamp)"
"$root/vgafx" gallery "$work/a" 2>"$work/a.log" || { cat "$work/a.log"; fail "the gallery command failed"; }
(cd "$work" && "$root/vgafx" gallery b 2>"$work/b.log") || { cat "$work/b.log"; fail "the second run (a relative folder) failed"; }
[[ "$(stills_stamp)" == "$before" ]] || fail "a gallery in another folder rewrote docs/stills/"
count=0
for name in $(manifest_programs); do
  [[ -x "$root/build/bin/$name" ]] || continue
  count=$((count + 1))
  for ext in gif png; do
    [[ -s "$work/a/$name.$ext" ]] || fail "no $name.$ext"
    cmp -s "$work/a/$name.$ext" "$work/b/$name.$ext" || fail "$name.$ext differs between two runs"
  done
  [[ "$(head -c 6 "$work/a/$name.gif")" == GIF89a ]] || fail "$name.gif is not a GIF"
  [[ "$(tail -c 1 "$work/a/$name.gif" | od -An -tx1 | tr -d ' ')" == 3b ]] || fail "$name.gif has no trailer"
  [[ "$(head -c 8 "$work/a/$name.png" | od -An -tx1 | tr -d ' ')" == 89504e470d0a1a0a ]] || fail "$name.png is not a PNG"
  # Delays in hundredths of a second, one a frame: the clip has its frames,
  # and its last frame lasts no longer than the longest of the others.
  mapfile -t delays < <(identify -format '%T\n' "$work/a/$name.gif")
  [[ ${#delays[@]} -ge 20 ]] || fail "$name.gif has only ${#delays[@]} frames"
  longest=0
  for d in "${delays[@]:0:${#delays[@]}-1}"; do [[ $d -gt $longest ]] && longest=$d; done
  [[ ${delays[-1]} -le $longest ]] || fail "$name.gif's last frame lasts ${delays[-1]}/100 s, the others at most $longest/100 s"
  grep -q "<h2>$name</h2>" "$work/a/index.html" || fail "index.html does not name $name"
  grep -q "src=\"$name.gif\"" "$work/a/index.html" || fail "index.html does not show $name.gif"
  grep -qF "$(manifest_field "$name" line)" "$work/a/index.html" || fail "index.html does not describe $name as the manifest does"
  # Each of its views at the still, the same on both runs, linked from the page.
  for view in $("$root/build/bin/list-views" | awk -v p="$name" '$1 == p { $1 = ""; print }'); do
    picture="views/$name-$view.png"
    [[ "$(head -c 8 "$work/a/$picture" 2>/dev/null | od -An -tx1 | tr -d ' ')" == 89504e470d0a1a0a ]] || fail "no PNG $picture"
    cmp -s "$work/a/$picture" "$work/b/$picture" || fail "$picture differs between two runs"
    grep -q "href=\"$picture\"" "$work/a/index.html" || fail "index.html does not link $picture"
  done
done
[[ $count -ge 1 ]] || fail "no program is built"
cmp -s "$work/a/index.html" "$work/b/index.html" || fail "index.html differs between two runs"
grep -q '</html>' "$work/a/index.html" || fail "index.html is cut short"
ls -A "$work/a" | grep -q '^\.' && fail "the gallery left a temporary file: $(ls -A "$work/a" | grep '^\.')"

# Ctrl+C part way: the command ends with the signal's status, writes no page,
# leaves no temporary folder and no unfinished GIF.
status=0
timeout --preserve-status -s INT 2 "$root/vgafx" gallery "$work/c" 2>"$work/c.log" || status=$?
[[ $status -eq 130 ]] || { cat "$work/c.log"; fail "Ctrl+C: the gallery ended with status $status"; }
[[ ! -e "$work/c/index.html" ]] || fail "Ctrl+C: the gallery still wrote its page"
ls -A "$work/c" | grep -q '^\.' && fail "Ctrl+C: the gallery left a temporary file: $(ls -A "$work/c" | grep '^\.')"
for gif in "$work"/c/*.gif; do
  [[ -e "$gif" ]] || continue
  [[ "$(tail -c 1 "$gif" | od -An -tx1 | tr -d ' ')" == 3b ]] || fail "Ctrl+C left an unfinished $(basename "$gif")"
done
echo "gallery of $count programs: valid and deterministic; Ctrl+C leaves nothing unfinished"
