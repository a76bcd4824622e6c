# testlib.sh - sourced by the shell tests.
#   manifest_programs            the programs of programs.tsv, one a line, in its order
#   manifest_field NAME COLUMN   one of a program's columns (by the header's name)
#   running_program EXE...       true when a process runs one of the executables
#                                (read from /proc, so that it needs no other tool)
#   remove_work STATUS DIR       the exit trap's clean-up of a test's work folder
#                                (made under TMPDIR, kept on failure with VGAFX_KEEP_TEMP=1)
manifest_file="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/programs.tsv"
manifest_programs() { awk -F'\t' '/^[a-z]/ && !header { header = 1; next } /^[a-z]/ { print $1 }' "$manifest_file"; }
manifest_field() {  # NAME COLUMN
  awk -F'\t' -v name="$1" -v column="$2" '
    /^[a-z]/ && !header { header = 1; for (i = 1; i <= NF; i++) if ($i == column) c = i; next }
    /^[a-z]/ && $1 == name { print $c }' "$manifest_file"
}
running_program() {  # EXE...
  local proc exe want
  for proc in /proc/[0-9]*; do
    exe="$(readlink "$proc/exe" 2>/dev/null)" || continue
    for want in "$@"; do [[ "$exe" == "$want" ]] && return 0; done
  done
  return 1
}
# remove_work STATUS DIR: at a test's exit, removes its work folder; keeps it
# (and names it) when the test failed (STATUS neither 0 nor 77, a skip) and
# VGAFX_KEEP_TEMP=1 asks for it.
remove_work() {  # STATUS DIR
  if [[ "${VGAFX_KEEP_TEMP:-}" == 1 && "$1" -ne 0 && "$1" -ne 77 ]]; then
    echo "kept $2" >&2
  else
    rm -rf -- "$2"
  fi
}
