# testlib.sh - sourced by the shell tests.
#   manifest_programs            the programs of programs.tsv, one a line, in its order
#   manifest_field NAME COLUMN   one of a program's columns (by the header's name)
#   running_program EXE...       true when a process runs one of the executables
#                                (read from /proc, so that it needs no other tool)
#   remove_work STATUS DIR       the exit trap's clean-up of a test's work folder
#                                (made under TMPDIR, kept on failure with VGAFX_KEEP_TEMP=1)
# The manifest as the build's configuration wrote it (programs.sh, from the
# one reader of programs.tsv): VGAFX_PROGRAMS_SH names another build's.
source "${VGAFX_PROGRAMS_SH:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/programs.sh}" || {
  echo "FAIL: no programs.sh (configure the build first)"; exit 1; }
manifest_programs() { printf '%s\n' "${PROGRAMS[@]}"; }
manifest_field() {  # NAME COLUMN
  if [[ "$2" == name ]]; then printf '%s\n' "$1"; return; fi
  local -n column="PROGRAM_${2^^}"
  printf '%s\n' "${column[$1]}"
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
