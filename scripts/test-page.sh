#!/usr/bin/env bash
# Runs the launcher page tests in headless Chromium. Installs what they need first,
# only when missing: Debian's chromium, fonts for every page language, the tools the
# art script uses, and playwright-core (npm ci in tests/page). Exits non-zero on failure.
# Usage: bash scripts/test-page.sh [node --test file filters...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

PKGS=(
  chromium
  # Latin, Cyrillic, Thai, Vietnamese and CJK glyphs for the twelve languages
  fonts-dejavu-core fonts-noto-core fonts-noto-cjk
  # page/art/draw.sh
  librsvg2-bin imagemagick webp
  nodejs npm
)
missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# A machine may bring node and npm from elsewhere; only ask apt for them when absent.
if command -v node >/dev/null && command -v npm >/dev/null; then
  kept=()
  for p in "${missing[@]}"; do [[ "$p" == nodejs || "$p" == npm ]] || kept+=("$p"); done
  missing=("${kept[@]}")
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -qq </dev/null
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi

cd "$root/tests/page"
if [ ! -d node_modules/playwright-core ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund </dev/null
fi

# One browser at a time keeps the run within a small machine (Debian 12's own
# node 18 has no such option and already runs one file at a time on two cores).
opts=(--test)
if node --help 2>/dev/null | grep -q -- '--test-concurrency'; then opts+=(--test-concurrency=1); fi
exec node "${opts[@]}" "$@" </dev/null
