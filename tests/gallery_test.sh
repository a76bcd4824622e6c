#!/usr/bin/env bash
# gallery_test.sh ROOT - ./vgafx gallery writes a GIF and a PNG still of every
# built program and an index page naming them all, valid files, the same
# bytes on a second run.
set -eu
root="$1"
work="$(mktemp -d /tmp/vgafx-gallery-XXXXXX)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$root/vgafx" gallery "$work/a" 2>"$work/a.log" || { cat "$work/a.log"; fail "the gallery command failed"; }
"$root/vgafx" gallery "$work/b" 2>"$work/b.log" || { cat "$work/b.log"; fail "the second run failed"; }
count=0
for bin in "$root"/build/bin/*; do
  name="$(basename "$bin")"
  case "$name" in flatblob|lumaric|volblob|vermiq|twirlix|dotflare|dotwave|phongbump|lightbump) ;; *) continue ;; esac
  count=$((count + 1))
  for ext in gif png; do
    [[ -s "$work/a/$name.$ext" ]] || fail "no $name.$ext"
    cmp -s "$work/a/$name.$ext" "$work/b/$name.$ext" || fail "$name.$ext differs between two runs"
  done
  [[ "$(head -c 6 "$work/a/$name.gif")" == GIF89a ]] || fail "$name.gif is not a GIF"
  [[ "$(tail -c 1 "$work/a/$name.gif" | od -An -tx1 | tr -d ' ')" == 3b ]] || fail "$name.gif has no trailer"
  [[ "$(head -c 8 "$work/a/$name.png" | od -An -tx1 | tr -d ' ')" == 89504e470d0a1a0a ]] || fail "$name.png is not a PNG"
  frames="$(identify "$work/a/$name.gif" | wc -l)"
  [[ "$frames" -ge 20 ]] || fail "$name.gif has only $frames frames"
  grep -q "<h2>$name</h2>" "$work/a/index.html" || fail "index.html does not name $name"
  grep -q "src=\"$name.gif\"" "$work/a/index.html" || fail "index.html does not show $name.gif"
done
[[ $count -ge 1 ]] || fail "no program is built"
cmp -s "$work/a/index.html" "$work/b/index.html" || fail "index.html differs between two runs"
grep -q '</html>' "$work/a/index.html" || fail "index.html is cut short"
echo "gallery of $count programs: valid and deterministic"
