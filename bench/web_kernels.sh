#!/usr/bin/env bash
# web_kernels.sh - the browser build's kernel times with and without SIMD, as
# rows of ./vgafx bench: phongbump, lightbump and twirlix, one frame each,
# built as the site builds its two versions (its SIMD flags are read from
# browser/site.sh) and run under node, the browser's engine.
#
#   bench/web_kernels.sh [--quick] [BUILD_DIR]
#
# The two builds go to BUILD_DIR/simd and BUILD_DIR/plain (build-web-bench/ by
# default), configured once and brought up to date after. Without emscripten
# or node the rows say so (skipped) and the script ends with 0; a build that
# fails is said in the rows too, and the script ends with 1.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
quick=""
[[ "${1:-}" == --quick ]] && { quick=--quick; shift; }
BUILD_DIR="${1:-$ROOT/build-web-bench}"
JOBS="${VGAFX_JOBS:-4}"
KERNELS=(phongbump lightbump twirlix)

heading() {
  echo
  echo "| browser build, one frame (WebAssembly under node) | SIMD (us) | plain (us) | plain / SIMD |"
  echo "|---|---:|---:|---:|"
}
not_measured() {  # STATUS WORD WHY: every row says it was not measured, and why
  heading
  local k
  for k in "${KERNELS[@]}"; do echo "| $k | ($2: $3) | | |"; done
  exit "$1"
}
skipped() { not_measured 0 skipped "$1"; }
failed() { not_measured 1 failed "$1"; }

for tool in emcmake emcc node; do
  command -v "$tool" >/dev/null 2>&1 || skipped "$tool is not installed (./vgafx packages web)"
done
# Debian's node does not look in Debian's module folder, where emscripten's acorn is.
if acorn="$(dpkg -L node-acorn 2>/dev/null | grep -m1 '/acorn/package.json$')"; then
  export NODE_PATH="$(dirname "$(dirname "$acorn")")${NODE_PATH:+:$NODE_PATH}"
fi
SIMD_FLAGS="$(sed -n 's/^SIMD_FLAGS="\(.*\)"$/\1/p' "$ROOT/browser/site.sh")"
[[ -n "$SIMD_FLAGS" ]] || failed "browser/site.sh names no SIMD_FLAGS"
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)

build() {  # DIR FLAGS: vgafx-web-kernels.js of that build, its log in DIR/bench.log
  local dir="$1" flags="$2"
  mkdir -p "$dir"
  if [[ ! -f "$dir/CMakeCache.txt" ]]; then
    emcmake cmake -S "$ROOT" -B "$dir" "${generator[@]}" -DVGAFX_WEB=ON -DVGAFX_WITH_SDL=OFF \
      -DCMAKE_BUILD_TYPE=Release "-DVGAFX_SUBSYSTEMS=bumpmap;twirlix" \
      "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_EXE_LINKER_FLAGS=$flags" >"$dir/bench.log" 2>&1 ||
      return 1
  fi
  cmake --build "$dir" -j"$JOBS" --target vgafx-web-kernels >>"$dir/bench.log" 2>&1 &&
    [[ -f "$dir/bin/vgafx-web-kernels.js" ]]
}

declare -A simd=() plain=()
build "$BUILD_DIR/simd" "$SIMD_FLAGS" || failed "the SIMD build failed, see $BUILD_DIR/simd/bench.log"
build "$BUILD_DIR/plain" "" || failed "the plain build failed, see $BUILD_DIR/plain/bench.log"
# One run of each build; a figure is a name and its nanoseconds a line.
while read -r name ns; do simd[$name]="$ns"; done < <(node "$BUILD_DIR/simd/bin/vgafx-web-kernels.js" $quick 2>"$BUILD_DIR/simd/run.log")
while read -r name ns; do plain[$name]="$ns"; done < <(node "$BUILD_DIR/plain/bin/vgafx-web-kernels.js" $quick 2>"$BUILD_DIR/plain/run.log")

heading
status=0
for k in "${KERNELS[@]}"; do
  if [[ -z "${simd[$k]:-}" || -z "${plain[$k]:-}" ]]; then
    echo "| $k | (failed: node printed no time, see $BUILD_DIR/*/run.log) | | |"
    status=1
    continue
  fi
  awk -v k="$k" -v s="${simd[$k]}" -v p="${plain[$k]}" \
    'BEGIN { printf "| %s | %.1f | %.1f | %.2f |\n", k, s / 1e3, p / 1e3, (s > 0 ? p / s : 0) }'
done
exit $status
