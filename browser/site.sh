#!/usr/bin/env bash
# site.sh - builds the browser version of the programs and writes the static site.
#
#   browser/site.sh [DIR] [--serve]        (./vgafx web [DIR] [--serve] runs it)
#
# DIR (default web/) gets one page per program (NAME.html with NAME.js,
# NAME.wasm, their SIMD build NAME-simd.js and NAME-simd.wasm, each .wasm
# also gzipped as .wasm.gz, and, for a program with data files, NAME.data
# and NAME.data.js),
# index.html (a wall of all of them, each playing in its tile while it is on
# the screen, wall.js), vgafx.js, views.js (each page's "how it works"
# panel, its paragraphs from views.tsv), style.css and sw.js (the service worker
# that keeps a visited site playing without a network). The programs and their texts
# come from the manifest programs.tsv (the native build's programs.sh). Served by any static
# file server; --serve serves it on 127.0.0.1 and prints the address.
#
# The programs are built with Debian's emscripten into build-web/ from the same
# sources as the native build (the host's web backend stands in for the
# window). Each program's data folder is what the native build's
# build/bin/datagen-NAME writes; it is packaged for the browser's file system,
# so the program opens its files by the same names. The still of a program is
# docs/stills/NAME.png when there is one, otherwise a frame of a native
# headless run. A program whose folder does not build (yet) is left out;
# with VGAFX_SITE_WHOLE=1 (the browser tests) a program left out, or a page
# without its SIMD build, ends the build with an error instead.
set -euo pipefail
shopt -u patsub_replacement 2>/dev/null || true

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
HERE="$ROOT/browser"
NATIVE="${VGAFX_NATIVE_BUILD:-$ROOT/build}"  # the native build: data generators, stills
WEB_BUILD="${VGAFX_WEB_BUILD:-$ROOT/build-web}"
JOBS="$(nproc 2>/dev/null || echo 2)"; (( JOBS > 8 )) && JOBS=8

say() { printf 'vgafx web: %s\n' "$*" >&2; }
die() { say "$*"; exit 2; }

field() { local IFS='|'; read -r -a f <<<"$1"; printf '%s' "${f[$2]}"; }
html() { local t="${1//&/&amp;}"; t="${t//</&lt;}"; t="${t//>/&gt;}"; printf '%s' "${t//\"/&quot;}"; }
sentence() { printf '%s' "${1^}"; }  # the manifest's lines start in lower case

# --- arguments ----------------------------------------------------------------
OUT="" SERVE=0
for arg in "$@"; do
  case "$arg" in
    --serve) SERVE=1 ;;
    -h|--help) sed -n '2,10p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) die "unknown option '$arg' (usage: ./vgafx web [DIR] [--serve])" ;;
    *) [[ -z "$OUT" ]] || die "one folder only (usage: ./vgafx web [DIR] [--serve])"; OUT="$arg" ;;
  esac
done
[[ -n "$OUT" ]] || OUT="$ROOT/web"
mkdir -p "$OUT"
OUT="$(cd "$OUT" && pwd)"

# --- tools --------------------------------------------------------------------
install_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [[ ${#missing[@]} -eq 0 ]] && return 0
  say "installing ${missing[*]}"
  local sudo=()
  [[ "$(id -u)" -ne 0 ]] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq && \
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "$@" >&2
}
# What the site is built with: the web packages of the one package list.
mapfile -t web_packages < <(awk '$1 == "web" { print $2 }' "$ROOT/packages.list")
install_packages "${web_packages[@]}" || die "cannot install ${web_packages[*]}"
# Debian's node does not look in Debian's module folder, where acorn is.
ACORN_DIR="$(dirname "$(dpkg -L node-acorn | grep -m1 '/acorn/package.json$')")"
export NODE_PATH="$(dirname "$ACORN_DIR")${NODE_PATH:+:$NODE_PATH}"
EMSCRIPTEN_DIR="$(dirname "$(readlink -f "$(command -v emcc)")")"
[[ -f "$EMSCRIPTEN_DIR/emcc.py" ]] || EMSCRIPTEN_DIR=/usr/share/emscripten
FILE_PACKAGER="$EMSCRIPTEN_DIR/tools/file_packager.py"
[[ -f "$FILE_PACKAGER" ]] || die "emscripten's file packager is missing ($FILE_PACKAGER)"
PYTHON="$(command -v /usr/bin/python3 || command -v python3)"

[[ -d "$NATIVE/bin" && -f "$NATIVE/programs.sh" ]] || "$ROOT/vgafx" build

# The programs: the manifest as the native build's configuration wrote it
# (programs.sh, from programs.tsv), one row a program.
source "$NATIVE/programs.sh"
PROGRAM_TABLE=()   # name|subsystem|still frame|end key|harmless key|one line|keys
for m_name in "${PROGRAMS[@]}"; do
  PROGRAM_TABLE+=("$m_name|${PROGRAM_SUBSYSTEM[$m_name]}|${PROGRAM_STILL[$m_name]}|${PROGRAM_END[$m_name]}|${PROGRAM_HARMLESS[$m_name]}|${PROGRAM_LINE[$m_name]}|${PROGRAM_KEYS[$m_name]}")
done
[[ ${#PROGRAM_TABLE[@]} -gt 0 ]] || die "no program in $NATIVE/programs.sh"

# --- the web build ----------------------------------------------------------------
# Something the site does without: said, and an error when the site must be whole.
left_out() {  # WHAT
  [[ "${VGAFX_SITE_WHOLE:-}" == 1 ]] && die "left out $1"
  say "left out $1"
}
subsystems=()
for row in "${PROGRAM_TABLE[@]}"; do
  s="$(field "$row" 1)"
  [[ -f "$ROOT/$s/CMakeLists.txt" ]] || continue
  [[ " ${subsystems[*]-} " == *" $s "* ]] || subsystems+=("$s")
done
[[ ${#subsystems[@]} -gt 0 ]] || die "no program folder to build"

# Two builds of every program: the plain one, and one with WebAssembly SIMD
# (the SSE2 kernels, which emscripten maps onto it), NAME-simd.js and
# NAME-simd.wasm, that the page loads where the browser has SIMD.
SIMD_FLAGS="-msimd128 -msse2"
configure() {  # BUILD_DIR FLAGS SUBSYSTEM...
  local dir="$1" flags="$2"; shift 2
  local list; list="$(IFS=';'; echo "$*")"
  mkdir -p "$dir"
  emcmake cmake -S "$ROOT" -B "$dir" -DVGAFX_WEB=ON -DVGAFX_WITH_SDL=OFF \
    -DCMAKE_BUILD_TYPE=Release "-DVGAFX_SUBSYSTEMS=$list" \
    "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_EXE_LINKER_FLAGS=$flags" >"$dir/configure.log" 2>&1
}

if ! configure "$WEB_BUILD" "" "${subsystems[@]}"; then
  # One folder that does not configure would keep out all: find the ones that do.
  say "configuring all of ${subsystems[*]} failed; trying each folder alone"
  kept=()
  for s in "${subsystems[@]}"; do
    rm -rf "$WEB_BUILD-probe"
    if configure "$WEB_BUILD-probe" "" "$s"; then kept+=("$s"); else left_out "$s: it does not configure"; fi
  done
  rm -rf "$WEB_BUILD-probe"
  subsystems=("${kept[@]}")
  [[ ${#subsystems[@]} -gt 0 ]] || die "no program folder configures (see $WEB_BUILD/configure.log)"
  configure "$WEB_BUILD" "" "${subsystems[@]}" || die "configuring $WEB_BUILD failed (see $WEB_BUILD/configure.log)"
fi

SIMD_BUILD="$WEB_BUILD-simd"
configure "$SIMD_BUILD" "$SIMD_FLAGS" "${subsystems[@]}" ||
  left_out "the SIMD build: it does not configure (see $SIMD_BUILD/configure.log); every page runs the plain build"

build_program() {  # BUILD_DIR NAME: true when NAME.js and NAME.wasm are built
  local dir="$1" name="$2"
  [[ -f "$dir/build.ninja" || -f "$dir/Makefile" ]] || return 1
  rm -f "$dir/bin/$name.js" "$dir/bin/$name.wasm"
  cmake --build "$dir" -j"$JOBS" --target "$name" >"$dir/build-$name.log" 2>&1 &&
    [[ -f "$dir/bin/$name.js" && -f "$dir/bin/$name.wasm" ]]
}

built=()
declare -A has_simd=()
for row in "${PROGRAM_TABLE[@]}"; do
  name="$(field "$row" 0)" s="$(field "$row" 1)"
  [[ " ${subsystems[*]} " == *" $s "* ]] || continue
  if build_program "$WEB_BUILD" "$name"; then
    built+=("$row")
    has_simd[$name]=0
    if build_program "$SIMD_BUILD" "$name"; then
      has_simd[$name]=1
    else
      left_out "the SIMD build of $name (see $SIMD_BUILD/build-$name.log): its page runs the plain one"
    fi
  else
    left_out "$name: it does not build for the browser (see $WEB_BUILD/build-$name.log)"
  fi
done
[[ ${#built[@]} -gt 0 ]] || die "no program builds for the browser"

# --- data, stills, pages ------------------------------------------------------------
# A native headless run's frame K, as the still of a program without one in docs/.
capture_still() {  # NAME DATA_DIR FRAME OUT.png
  local name="$1" data="$2" k="$3" out="$4" frames last
  [[ -x "$NATIVE/bin/$name" ]] || return 1
  frames="$(mktemp -d)"
  local work; work="$(mktemp -d)"
  cp -r "$data/." "$work/" 2>/dev/null || true
  (cd "$work" && VGAFX_HEADLESS=1 VGAFX_FRAMES="$k" VGAFX_CAPTURE="$frames" \
     timeout 120 "$NATIVE/bin/$name" >/dev/null 2>&1 </dev/null) || true
  last="$(ls "$frames"/frame-*.png 2>/dev/null | tail -1)"
  [[ -n "$last" ]] && cp "$last" "$out"
  rm -rf "$frames" "$work"
  [[ -n "$last" ]]
}

# The exit status of a native headless run ended by the program's own key:
# how the program always ends (twirlix's is 1). The page tells it from a
# failure.
normal_status() {  # NAME DATA_DIR END_KEY
  local name="$1" data="$2" key="$3" work status=0
  [[ "$key" == x ]] || key=esc
  [[ -x "$NATIVE/bin/$name" ]] || { echo 0; return; }
  work="$(mktemp -d)"
  cp -r "$data/." "$work/" 2>/dev/null || true
  (cd "$work" && VGAFX_HEADLESS=1 VGAFX_KEYS="20:$key" VGAFX_FRAMES=2000 \
     timeout 120 "$NATIVE/bin/$name" >/dev/null 2>&1 </dev/null) || status=$?
  rm -rf "$work"
  echo "$status"
}

# The cards of a program's "how it works" panel: a paragraph for each of its
# views, from views.tsv (program, view, paragraph); views.js puts each view's
# picture in its card.
view_cards() {  # NAME
  local program view text cards=""
  while IFS=$'\t' read -r program view text; do
    [[ "$program" == "$1" ]] || continue
    cards+="      <figure class=\"view\" data-view=\"$(html "$view")\"><figcaption><h3>$(html "$view")</h3><p>$(html "$text")</p></figcaption></figure>
"
  done < <(grep -v '^#' "$HERE/views.tsv")
  printf '%s' "$cards"
}

template="$(cat "$HERE/page.html")"
mkdir -p "$OUT/stills"
cp "$HERE/vgafx.js" "$HERE/views.js" "$HERE/wall.js" "$HERE/style.css" "$OUT/"
cards=""
for i in "${!built[@]}"; do
  row="${built[$i]}"
  name="$(field "$row" 0)" k="$(field "$row" 2)" end="$(field "$row" 3)" harmless="$(field "$row" 4)"
  about="$(html "$(sentence "$(field "$row" 5)")")" keys="$(html "$(sentence "$(field "$row" 6)")")"
  cp "$WEB_BUILD/bin/$name.js" "$WEB_BUILD/bin/$name.wasm" "$OUT/"
  rm -f "$OUT/$name-simd.js" "$OUT/$name-simd.wasm" "$OUT/$name-simd.wasm.gz"
  if [[ ${has_simd[$name]} -eq 1 ]]; then
    cp "$SIMD_BUILD/bin/$name.js" "$OUT/$name-simd.js"
    cp "$SIMD_BUILD/bin/$name.wasm" "$OUT/$name-simd.wasm"
  fi
  # Compressed, for the pages of browsers that can unpack a stream (most):
  # a third of the size on any static server.
  for w in "$OUT/$name.wasm" "$OUT/$name-simd.wasm"; do
    [[ -f "$w" ]] && gzip -9 -n -c "$w" >"$w.gz"
  done

  data="$WEB_BUILD/data/$name"
  rm -rf "$data" "$OUT/$name.data" "$OUT/$name.data.js"
  mkdir -p "$data"
  if [[ -x "$NATIVE/bin/datagen-$name" ]]; then
    "$NATIVE/bin/datagen-$name" "$data" >/dev/null || die "the data generator of $name failed"
  fi
  has_data=0
  if [[ -n "$(ls -A "$data")" ]]; then
    # LZ4-packed: the program unpacks the files as it opens them.
    (cd "$OUT" && "$PYTHON" "$FILE_PACKAGER" "$name.data" --lz4 --preload "$data@/" \
       --js-output="$name.data.js" >/dev/null 2>"$WEB_BUILD/package-$name.log") ||
      die "packaging the data of $name failed (see $WEB_BUILD/package-$name.log)"
    has_data=1
  fi

  still=""
  rm -f "$OUT/stills/$name.png"
  if [[ -f "$ROOT/docs/stills/$name.png" ]]; then
    cp "$ROOT/docs/stills/$name.png" "$OUT/stills/$name.png"
  elif ! capture_still "$name" "$data" "$k" "$OUT/stills/$name.png"; then
    say "no still for $name"
  fi
  [[ -f "$OUT/stills/$name.png" ]] && still="<img src=\"stills/$name.png\" alt=\"a frame of $name\">"
  [[ -n "$still" ]] || still="<div class=\"nostill\"></div>"

  prev="" next=""
  (( i > 0 )) && { p="$(field "${built[$((i - 1))]}" 0)"; prev="<a href=\"$p.html\" rel=\"prev\">← $p</a>"; }
  (( i + 1 < ${#built[@]} )) && { n="$(field "${built[$((i + 1))]}" 0)"; next="<a href=\"$n.html\" rel=\"next\">$n →</a>"; }
  tap=""
  [[ "$end" == x ]] && tap=", and a tap on the picture is a key"

  page="${template//@NAME@/$name}"
  page="${page//@ABOUT@/$about}"
  page="${page//@KEYS@/$keys}"
  page="${page//@END@/$end}"
  page="${page//@HARMLESS@/$harmless}"
  page="${page//@NORMAL_STATUS@/$(normal_status "$name" "$data" "$end")}"
  page="${page//@HAS_DATA@/$has_data}"
  page="${page//@HAS_SIMD@/${has_simd[$name]}}"
  page="${page//@INDEX@/$((i + 1))}"
  page="${page//@COUNT@/${#built[@]}}"
  page="${page//@FIRST@/$(field "${built[0]}" 0).html}"
  page="${page//@PREV@/$prev}"
  page="${page//@NEXT@/$next}"
  page="${page//@TAP@/$tap}"
  page="${page//@VIEWS@/$(view_cards "$name")}"
  printf '%s\n' "$page" >"$OUT/$name.html"
  cards+="  <a class=\"tile\" href=\"$name.html\" data-live=\"$name.html?embed=1\"><div class=\"picture\">$still</div><div class=\"caption\"><h2>$name</h2><p>$about</p></div></a>
"
  say "wrote $OUT/$name.html"
done

cat >"$OUT/index.html" <<EOF
<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="dark light">
<title>vgafx</title>
<meta name="description" content="Small real-time graphics effects of the mid-1990s PC demo era, rebuilt to run exactly as they did, here in the browser.">
<meta property="og:type" content="website">
<meta property="og:title" content="vgafx">
<meta property="og:description" content="Small real-time graphics effects of the mid-1990s PC demo era, playing in the browser.">
<meta property="og:image" content="stills/$(field "${built[0]}" 0).png">
<meta name="twitter:card" content="summary_large_image">
<link rel="stylesheet" href="style.css">
<link rel="icon" href="data:,">
</head>
<body>
<h1>vgafx</h1>
<p>Small real-time graphics effects of the mid-1990s PC demo era, rebuilt to run exactly as they did, here in the browser. Each tile plays its program while it is on the screen; pick one to play it large, with its keys and controls.</p>
<p class="show-link"><a href="$(field "${built[0]}" 0).html?show=20">Play the show</a>: all ${#built[@]} one after another, 20 seconds each (Next and Previous, or PageDown and PageUp, go on at once).</p>
<div class="gallery">
$cards</div>
<script src="wall.js"></script>
</body>
</html>
EOF
# The service worker, named after this build: a digest of the site's files.
build_id="$(cd "$OUT" && find . -type f ! -name sw.js -print0 | sort -z | xargs -0 cat | sha256sum | cut -c1-16)"
sed "s/@BUILD@/$build_id/" "$HERE/sw.js" >"$OUT/sw.js"
say "the site is in $OUT (${#built[@]} programs)"

# --- serving ---------------------------------------------------------------------
if [[ $SERVE -eq 1 ]]; then
  PORT="${VGAFX_WEB_PORT:-8000}"
  while ! "$PYTHON" -c "import socket,sys; s=socket.socket(); s.bind(('127.0.0.1', int(sys.argv[1])))" "$PORT" 2>/dev/null; do
    PORT=$((PORT + 1))
  done
  echo "vgafx web: serving $OUT at http://127.0.0.1:$PORT/ (Ctrl+C stops)"
  exec "$PYTHON" -m http.server "$PORT" --bind 127.0.0.1 --directory "$OUT"
fi
