#!/usr/bin/env bash
# site.sh - builds the browser version of the programs and writes the static site.
#
#   browser/site.sh [DIR] [--serve]        (./vgafx web [DIR] [--serve] runs it)
#
# DIR (default web/) gets one page per program (NAME.html with NAME.js,
# NAME.wasm and, for a program with data files, NAME.data and NAME.data.js),
# index.html with a still of each, vgafx.js and style.css. Served by any static
# file server; --serve serves it on 127.0.0.1 and prints the address.
#
# The programs are built with Debian's emscripten into build-web/ from the same
# sources as the native build (the host's web backend stands in for the
# window). Each program's data folder is what the native build's
# build/bin/datagen-NAME writes; it is packaged for the browser's file system,
# so the program opens its files by the same names. The still of a program is
# docs/stills/NAME.png when there is one, otherwise a frame of a native
# headless run. A program whose folder does not build (yet) is left out.
set -euo pipefail
shopt -u patsub_replacement 2>/dev/null || true

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
HERE="$ROOT/browser"
NATIVE="${VGAFX_NATIVE_BUILD:-$ROOT/build}"  # the native build: data generators, stills
WEB_BUILD="${VGAFX_WEB_BUILD:-$ROOT/build-web}"
JOBS="$(nproc 2>/dev/null || echo 2)"

say() { printf 'vgafx web: %s\n' "$*" >&2; }
die() { say "$*"; exit 2; }

# name|subsystem|frame of the still|one line about it|the keys it listens to
PROGRAM_TABLE=(
  "flatblob|flatblob|120|Three metaballs circle the screen, their field painted in 2 × 2 blocks and smoothed, in a blue-to-white palette.|Any key ends it."
  "lumaric|lumaric|400|A face mask turns in front of a picture in three looks (shaded, reflecting, textured), each first plain and then bump-mapped, in a show of six stages.|<kbd>Space</kbd> skips to the next stage; any other key ends the show."
  "volblob|volblob|120|Five metaballs in a 16 × 16 × 16 grid, turned into textured triangles by marching cubes every frame and drawn with a depth buffer.|Any key ends it; it then prints how many frames it drew and at what rate."
  "vermiq|vermiq|200|A screen saver: a closed B-spline curve through seven bouncing points on the 640 × 480 16-colour screen, trailing its last ten curves.|Any key ends it."
  "twirlix|twirlix|120|Two texture layers turn in opposite directions while zooming, blended half and half in true colour.|Any key ends it; it then prints how many frames it drew and at what rate."
  "dotflare|dotblur|120|A torus of 100 points turns in three dimensions, stamped as soft dots into a picture that blurs and fades every frame.|Any key ends it."
  "dotwave|dotblur|120|A ball of 340 points turns and swings along an ellipse, its soft dots leaving blurred trails.|Any key ends it."
  "phongbump|bumpmap|120|A relief lit by a moving light whose shape comes from a light map, shifted by the slope of every pixel.|<kbd>Esc</kbd> ends it; other keys do nothing."
  "lightbump|bumpmap|120|A relief lit by a computed four-sided pyramid of light moving along a Lissajous path.|<kbd>Esc</kbd> ends it; other keys do nothing."
)

field() { local IFS='|'; read -r -a f <<<"$1"; printf '%s' "${f[$2]}"; }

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
install_packages emscripten node-acorn || die "cannot install emscripten and node-acorn"
# Debian's node does not look in Debian's module folder, where acorn is.
ACORN_DIR="$(dirname "$(dpkg -L node-acorn | grep -m1 '/acorn/package.json$')")"
export NODE_PATH="$(dirname "$ACORN_DIR")${NODE_PATH:+:$NODE_PATH}"
EMSCRIPTEN_DIR="$(dirname "$(readlink -f "$(command -v emcc)")")"
[[ -f "$EMSCRIPTEN_DIR/emcc.py" ]] || EMSCRIPTEN_DIR=/usr/share/emscripten
FILE_PACKAGER="$EMSCRIPTEN_DIR/tools/file_packager.py"
[[ -f "$FILE_PACKAGER" ]] || die "emscripten's file packager is missing ($FILE_PACKAGER)"
PYTHON="$(command -v /usr/bin/python3 || command -v python3)"

[[ -d "$NATIVE/bin" ]] || "$ROOT/vgafx" build

# --- the web build ----------------------------------------------------------------
subsystems=()
for row in "${PROGRAM_TABLE[@]}"; do
  s="$(field "$row" 1)"
  [[ -f "$ROOT/$s/CMakeLists.txt" ]] || continue
  [[ " ${subsystems[*]-} " == *" $s "* ]] || subsystems+=("$s")
done
[[ ${#subsystems[@]} -gt 0 ]] || die "no program folder to build"

configure() {  # BUILD_DIR SUBSYSTEM...
  local dir="$1"; shift
  local list; list="$(IFS=';'; echo "$*")"
  mkdir -p "$dir"
  emcmake cmake -S "$ROOT" -B "$dir" -DVGAFX_WEB=ON -DVGAFX_WITH_SDL=OFF \
    -DCMAKE_BUILD_TYPE=Release "-DVGAFX_SUBSYSTEMS=$list" >"$dir/configure.log" 2>&1
}

if ! configure "$WEB_BUILD" "${subsystems[@]}"; then
  # One folder that does not configure would keep out all: find the ones that do.
  say "configuring all of ${subsystems[*]} failed; trying each folder alone"
  kept=()
  for s in "${subsystems[@]}"; do
    rm -rf "$WEB_BUILD-probe"
    if configure "$WEB_BUILD-probe" "$s"; then kept+=("$s"); else say "left out $s: it does not configure"; fi
  done
  rm -rf "$WEB_BUILD-probe"
  subsystems=("${kept[@]}")
  [[ ${#subsystems[@]} -gt 0 ]] || die "no program folder configures (see $WEB_BUILD/configure.log)"
  configure "$WEB_BUILD" "${subsystems[@]}" || die "configuring $WEB_BUILD failed (see $WEB_BUILD/configure.log)"
fi

built=()
for row in "${PROGRAM_TABLE[@]}"; do
  name="$(field "$row" 0)" s="$(field "$row" 1)"
  [[ " ${subsystems[*]} " == *" $s "* ]] || continue
  rm -f "$WEB_BUILD/bin/$name.js" "$WEB_BUILD/bin/$name.wasm"
  if cmake --build "$WEB_BUILD" -j"$JOBS" --target "$name" >"$WEB_BUILD/build-$name.log" 2>&1 &&
     [[ -f "$WEB_BUILD/bin/$name.js" && -f "$WEB_BUILD/bin/$name.wasm" ]]; then
    built+=("$row")
  else
    say "left out $name: it does not build for the browser (see $WEB_BUILD/build-$name.log)"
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

template="$(cat "$HERE/page.html")"
mkdir -p "$OUT/stills"
cp "$HERE/vgafx.js" "$HERE/style.css" "$OUT/"
cards=""
for row in "${built[@]}"; do
  name="$(field "$row" 0)" k="$(field "$row" 2)" about="$(field "$row" 3)" keys="$(field "$row" 4)"
  cp "$WEB_BUILD/bin/$name.js" "$WEB_BUILD/bin/$name.wasm" "$OUT/"

  data="$WEB_BUILD/data/$name"
  rm -rf "$data" "$OUT/$name.data" "$OUT/$name.data.js"
  mkdir -p "$data"
  if [[ -x "$NATIVE/bin/datagen-$name" ]]; then
    "$NATIVE/bin/datagen-$name" "$data" >/dev/null || die "the data generator of $name failed"
  fi
  data_script=""
  if [[ -n "$(ls -A "$data")" ]]; then
    (cd "$OUT" && "$PYTHON" "$FILE_PACKAGER" "$name.data" --preload "$data@/" \
       --js-output="$name.data.js" >/dev/null 2>"$WEB_BUILD/package-$name.log") ||
      die "packaging the data of $name failed (see $WEB_BUILD/package-$name.log)"
    data_script="<script src=\"$name.data.js\"></script>
"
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

  page="${template//@NAME@/$name}"
  page="${page//@ABOUT@/$about}"
  page="${page//@KEYS@/$keys}"
  page="${page//@DATA_SCRIPT@/$data_script}"
  printf '%s\n' "$page" >"$OUT/$name.html"
  cards+="  <a href=\"$name.html\">$still<div class=\"caption\"><h2>$name</h2><p>$about</p></div></a>
"
  say "wrote $OUT/$name.html"
done

cat >"$OUT/index.html" <<EOF
<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>vgafx</title>
<link rel="stylesheet" href="style.css">
<link rel="icon" href="data:,">
</head>
<body>
<h1>vgafx</h1>
<p>Small real-time graphics effects of the mid-1990s PC demo era, rebuilt to run exactly as they did, here in the browser. Pick one to play it; each page says which keys it listens to.</p>
<div class="gallery">
$cards</div>
</body>
</html>
EOF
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
