#!/usr/bin/env bash
# core_data_test.sh LIBRARY... - the effect cores keep no mutable data of their
# own: everything that changes while an effect runs is in its State. Fails when
# a core library defines a symbol in a writable section (.data, .bss, their
# named and thread-local forms, common symbols). Tables that are const but hold
# addresses (the views, vtables) sit in .data.rel.ro, which is read-only once
# the program is loaded, and are allowed; so are the markers a sanitizer build
# adds beside each global.
set -u
status=0
for lib in "$@"; do
  found=$(nm -C -f sysv "$lib" 2>/dev/null | awk -F'|' '
    NF >= 7 {
      name = $1; type = $3; section = $7
      gsub(/^ +| +$/, "", name); gsub(/ /, "", type); gsub(/ /, "", section)
      if (type !~ /^[BbDdCGgSsVv]$/) next
      if (section ~ /^\.data\.rel\.ro/ || section ~ /^\.rodata/) next
      if (name ~ /^DW\.ref\.__gxx_personality/) next
      if (name ~ /^(__odr_asan|__asan|___asan|__sancov)/) next
      print "  " name " (" section ")"
    }')
  if [[ -n "$found" ]]; then
    echo "$(basename "$lib") holds mutable data:"
    echo "$found"
    status=1
  fi
done
[[ $status -eq 0 ]] && echo "PASS: $# core libraries hold no mutable data"
exit $status
