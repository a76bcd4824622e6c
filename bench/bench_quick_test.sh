#!/usr/bin/env bash
# bench_quick_test.sh BIN_DIR - ./vgafx bench's rows, each printed: the table
# of vgafx-bench and the rows of bench/*.sh in their quick mode, on data
# generated into a temporary folder. Every row holds a measured figure, or
# says it was skipped (its tools missing); none says it failed, and no part
# ends with an error. The figures themselves are rough in this mode and are
# not judged.
set -u
bin_dir="$(cd "$1" && pwd)"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/tests/testlib.sh"
work="$(mktemp -d "${TMPDIR:-/tmp}"/vgafx-bench-test-XXXXXX)"
trap 'remove_work $? "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

mapfile -t programs < <(manifest_programs)
for p in "${programs[@]}"; do
  mkdir -p "$work/data/$p"
  if [[ -x "$bin_dir/datagen-$p" ]]; then "$bin_dir/datagen-$p" "$work/data/$p" >/dev/null || fail "datagen-$p failed"; fi
done

part() {  # NAME COMMAND...: runs one part of the bench into $work/out, which must end with 0
  "${@:2}" >>"$work/out" 2>"$work/err-$1" || { fail "$1 ended with $?"; sed 's/^/  /' "$work/err-$1"; }
}
# From another folder, with paths relative to it.
part table env -C "$work" "$bin_dir/vgafx-bench" --table "$(realpath --relative-to="$work" "$bin_dir")" data --quick
# The entry point runs the build it belongs to: its start is measured only there.
if [[ "$bin_dir" == "$root/build/bin" ]]; then
  part start "$root/bench/start_time.sh" --quick "$bin_dir" "$work/data"
else
  echo "the entry point's start is not measured: $bin_dir is not $root/build/bin"
fi
part window "$root/bench/window_cost.sh" --quick "$bin_dir" "$work/data"
part replay "$root/bench/replay_memory.sh" --quick "$bin_dir" "$work/data"
part web "$root/bench/web_kernels.sh" --quick "$work/web"
cat "$work/out"

number='[0-9]+(\.[0-9]+)?'
# row COLUMNS LABEL [every]: a row of that many cells starting with LABEL
# whose second cell (with "every": each cell after the label) is a figure, or
# which says it was skipped.
row() {
  local columns="$1" label="$2" every="${3:-}" line cell i
  line="$(grep -F -- "| $label |" "$work/out" | awk -F'|' -v n="$columns" 'NF == n + 2' | head -1)"
  [[ -n "$line" ]] || { fail "no row '$label' of $columns cells"; return; }
  local last=3
  [[ -n "$every" ]] && last=$(( columns + 1 ))
  for (( i = 3; i <= last; ++i )); do
    cell="$(awk -F'|' -v i="$i" '{ gsub(/^ +| +$/, "", $i); print $i }' <<<"$line")"
    [[ $i -eq 3 && "$cell" == "(skipped: "* ]] && return
    [[ "$cell" =~ ^$number$ ]] || { fail "row '$label' holds no figure in cell $(( i - 1 )): $line"; return; }
  done
}
grep -F "(failed" "$work/out" && fail "a row says it failed"
for p in "${programs[@]}"; do row 6 "$p" every; done
for r in twirlix_frame phongbump_frame lightbump_frame; do row 4 "$r" every; done
for r in gif_320x200 mkv_1280x960 mp4_1280x960 webm_1280x960; do row 3 "$r" every; done
for r in "nothing written (the floor)" "PNG capture" GIF MP4 MKV WebM; do row 4 "$r" every; done
if [[ "$bin_dir" == "$root/build/bin" ]]; then
  row 3 "build/bin/volblob (VGAFX_HEADLESS=1 VGAFX_FRAMES=1)" every
  row 3 "./vgafx run volblob --headless --frames 1" every
fi
for size in "1920 × 1080" "3840 × 2160"; do
  for r in "its own window: phongbump" "its own window: the X server" "the viewer: vgafx-viewer" \
           "the viewer: phongbump (its engine)" "the viewer: the X server"; do
    row 4 "$size, $r"
  done
done
row 3 "held before Ctrl+R (VmRSS)" every
row 3 "peak until the replay is saved (VmHWM)" every
grep -qE '^\| (the save: '"$number"' s, '"$number"' cores busy|the save \| \(skipped: )' "$work/out" || fail "no row of the save"
for k in phongbump lightbump twirlix; do row 4 "$k" every; done
exit $failed
