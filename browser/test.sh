#!/usr/bin/env bash
# test.sh - the browser tests: builds the site and drives it in headless Chromium.
#
#   browser/test.sh [NAME...]        (./vgafx test runs it)
#
# Installs what it needs (the web packages of packages.list: Debian's
# emscripten, node-acorn and chromium; playwright-core from npm into
# browser/node_modules), builds the native
# programs when they are missing, builds the site into build-web/site and runs
# browser/test.mjs on it. When something cannot be installed it says so and
# skips (exit 77, which ./vgafx test reports as a skip); a failing test exits 1.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
HERE="$ROOT/browser"
NATIVE="${VGAFX_NATIVE_BUILD:-$ROOT/build}"
WEB_BUILD="${VGAFX_WEB_BUILD:-$ROOT/build-web}"
SITE="$WEB_BUILD/site"

say() { printf 'vgafx browser tests: %s\n' "$*" >&2; }
skip() { say "SKIPPED: $*"; exit 77; }

have_package() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# The web packages of the project's package list (lines "web PKG").
mapfile -t web_packages < <(awk '$1 == "web" || $1 == "webtest" { print $2 }' "$ROOT/packages.list")
[[ ${#web_packages[@]} -gt 0 ]] || skip "packages.list names no web packages"
missing=()
for p in "${web_packages[@]}"; do have_package "$p" || missing+=("$p"); done
if [[ ${#missing[@]} -gt 0 ]]; then
  sudo=()
  if [[ "$(id -u)" -ne 0 ]]; then
    sudo -n true 2>/dev/null || skip "${missing[*]} not installed, and no root or sudo to install them"
    sudo=(sudo -n)
  fi
  say "installing ${missing[*]}"
  { "${sudo[@]}" apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; } \
    >"${TMPDIR:-/tmp}/vgafx-browser-apt.log" 2>&1 ||
    skip "cannot install ${missing[*]} (see ${TMPDIR:-/tmp}/vgafx-browser-apt.log)"
fi
CHROMIUM="$(command -v chromium || true)"
[[ -n "$CHROMIUM" ]] || skip "chromium is installed but not on PATH"
command -v node >/dev/null && command -v npm >/dev/null || skip "node and npm are needed for playwright-core"

if [[ ! -f "$HERE/node_modules/playwright-core/package.json" ]]; then
  say "installing playwright-core into browser/node_modules"
  (cd "$HERE" && npm ci --no-audit --no-fund >"${TMPDIR:-/tmp}/vgafx-browser-npm.log" 2>&1) ||
    skip "cannot install playwright-core from npm (see ${TMPDIR:-/tmp}/vgafx-browser-npm.log)"
fi

[[ -x "$NATIVE/bin/flatblob" ]] || "$ROOT/vgafx" build
say "building the site into $SITE"
# The tests check a whole site: a program that does not build is a failure.
VGAFX_SITE_WHOLE=1 VGAFX_NATIVE_BUILD="$NATIVE" VGAFX_WEB_BUILD="$WEB_BUILD" "$HERE/site.sh" "$SITE"

cd "$HERE"
VGAFX_SITE="$SITE" VGAFX_NATIVE_BIN="$NATIVE/bin" VGAFX_WEB_DATA="$WEB_BUILD/data" VGAFX_CHROMIUM="$CHROMIUM" \
  node test.mjs "$@"
