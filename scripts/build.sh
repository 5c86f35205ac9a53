#!/usr/bin/env bash
# Builds the launcher: `scripts/build.sh [linux|win|all]` (default all). Both builds carry the
# public half of a development release key made once on this machine (build/keys, never
# committed); tests and the demo sign their channels with its private half.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${OSTREL_BUILD_DIR:-$PWD/build}
JOBS=${JOBS:-$(nproc)}
what=${1:-all}
keys=$BUILD/keys

# The configurations are the presets of CMakePresets.json; OSTREL_BUILD_DIR moves their folders.
cmake --preset linux -B "$BUILD/linux" >/dev/null
if [ ! -s "$keys/release.pub" ]; then
  cmake --build "$BUILD/linux" --target ostrel-publish -j "$JOBS" >/dev/null
  "$BUILD/linux/tools/ostrel-publish" keygen "$keys" >/dev/null
fi
PUB=$(tr -d '\n' < "$keys/release.pub")

if [ "$what" = linux ] || [ "$what" = all ]; then
  cmake --preset linux -B "$BUILD/linux" -DOSTREL_RELEASE_PUBKEY="$PUB" -DOSTREL_TEST_KEYS="$keys" >/dev/null
  cmake --build "$BUILD/linux" -j "$JOBS"
fi
if [ "$what" = win ] || [ "$what" = all ]; then
  cmake --preset win -B "$BUILD/win" -DOSTREL_RELEASE_PUBKEY="$PUB" -DOSTREL_TEST_KEYS="$keys" >/dev/null
  cmake --build "$BUILD/win" -j "$JOBS"
fi
