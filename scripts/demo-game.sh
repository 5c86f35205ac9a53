#!/usr/bin/env bash
# Generates the demo game into <dir> (a few hundred MB: a few large archives and many small
# files, with the tiny demo game client as Pyreclash.exe) and prints the folder.
#   scripts/demo-game.sh <dir> [size in MB, default 300]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${OSTREL_BUILD_DIR:-$PWD/build}
dir=${1:?game folder}
mb=${2:-300}
gen=$BUILD/linux/tools/ostrel-demo-game
[ -x "$gen" ] || cmake --build "$BUILD/linux" --target ostrel-demo-game ostrel-tiny-game >/dev/null
rm -rf "$dir"
"$gen" "$dir" --mb "$mb" >/dev/null
# The Windows client is the game proper; the Linux build sits beside it for native runs.
if [ -f "$BUILD/win/tools/ostrel-tiny-game.exe" ]; then
  cp "$BUILD/win/tools/ostrel-tiny-game.exe" "$dir/Pyreclash.exe"
else
  cp "$BUILD/linux/tools/ostrel-tiny-game" "$dir/Pyreclash.exe"
fi
[ -f "$BUILD/linux/tools/ostrel-tiny-game" ] && cp "$BUILD/linux/tools/ostrel-tiny-game" "$dir/Pyreclash.x86_64"
echo "$dir"
