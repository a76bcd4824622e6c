#!/usr/bin/env bash
# show_test.sh ROOT - ./vgafx show runs the programs it is given one after
# another, ends each once its time is up, and reports every one.
set -eu
root="$1"
out="$("$root/vgafx" show --headless --seconds 1 --programs flatblob,dotwave 2>&1)" || { echo "$out"; echo "FAIL: show failed"; exit 1; }
echo "$out"
echo "$out" | grep -q "show: flatblob ran .* ended with status 0" || { echo "FAIL: flatblob not reported"; exit 1; }
echo "$out" | grep -q "show: dotwave ran .* ended with status 0" || { echo "FAIL: dotwave not reported"; exit 1; }
if "$root/vgafx" show --headless --programs nosuch >/dev/null 2>&1; then echo "FAIL: an unknown program was accepted"; exit 1; fi
echo "show ran both"
