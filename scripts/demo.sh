#!/usr/bin/env bash
# The launcher's main job on a local demo: builds both launchers, publishes a demo release
# signed with the development key, serves it with nginx on loopback, and runs the headless
# launcher against it natively and under Wine.
#   scripts/demo.sh            the headless runs
#   scripts/demo.sh --window   then also opens the Linux launcher window on the demo release
#                              (needs a display; close the window to end the demo)
set -euo pipefail
WINDOW=0
[ "${1:-}" = "--window" ] && WINDOW=1
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${OSTREL_BUILD_DIR:-$ROOT/build}
DEMO=$BUILD/demo

say() { printf '\n==== %s\n' "$*"; }

say "installing what is missing"
bash scripts/install-deps.sh
say "building"
bash scripts/build.sh all >/dev/null
LAUNCHER=$BUILD/linux/src/OstrelLauncher
LAUNCHER_EXE=$BUILD/win/src/OstrelLauncher.exe
PUBLISH=$BUILD/linux/tools/ostrel-publish

rm -rf "$DEMO/cdn/root" "$DEMO/appdata"
mkdir -p "$DEMO"
bash tests/support/nginx.sh stop "$DEMO/cdn" >/dev/null 2>&1 || true
PORT=$(bash tests/support/nginx.sh start "$DEMO/cdn")
trap 'bash tests/support/nginx.sh stop "$DEMO/cdn"; [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1 || true' EXIT
CDN=http://127.0.0.1:$PORT/

say "publishing a demo release to $CDN"
if [ -f scripts/demo-game.sh ]; then
  GAME=$(bash scripts/demo-game.sh "$DEMO/game")
else
  GAME=$DEMO/game-small
  mkdir -p "$GAME/Brennic_Data"
  printf '#!/bin/sh\necho "Ostrel: Pyreclash demo game $*"\n' > "$GAME/Pyreclash.exe"
  head -c 2000000 /dev/urandom > "$GAME/Brennic_Data/level1.pak"
fi
# A one-second tone as the music: it shows the media cache at work (download, check, Base64
# to the page); the demo has no real soundtrack to ship.
python3 - "$DEMO/theme.ogg" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(22050)
    w.writeframes(b"".join(struct.pack("<h", int(6000 * math.sin(2 * math.pi * 440 * i / 22050))) for i in range(22050)))
PY
"$PUBLISH" release --game "$GAME" --out "$DEMO/cdn/root" --key "$BUILD/keys/release.key" \
  --version 1.0.0 --build demo-1 --notice en="Welcome to the Ostrel: Pyreclash demo" \
  --media music="$DEMO/theme.ogg"

# A tiny game site next to the CDN: the news feed and a home page with the community links.
SITE=${CDN}site/
mkdir -p "$DEMO/cdn/root/site"
{
  echo '<?xml version="1.0" encoding="UTF-8"?><rss version="2.0"><channel><title>Ostrel: Pyreclash</title>'
  for day in 1:Sat 2:Sun 3:Mon; do
    i=${day%%:*}
    echo "<item><title>Demo news $i</title><link>https://ostrel-pyreclash.com/news/demo-$i</link>"
    echo "<pubDate>${day#*:}, 0$i Mar 2025 09:30:00 +0000</pubDate><category>event</category>"
    echo "<description>&lt;p&gt;News card $i of the local demo site.&lt;/p&gt;</description></item>"
  done
  echo '</channel></rss>'
} > "$DEMO/cdn/root/site/rss.xml"
cat > "$DEMO/cdn/root/site/index.html" <<'HTML'
<!doctype html><title>Ostrel: Pyreclash</title>
<a href="https://discord.gg/ostreldemo">Discord</a>
<a href="https://www.facebook.com/groups/ostrel.demo">Group</a>
<a href="https://www.facebook.com/ostrelpyreclash">Page</a>
HTML

say "native: OstrelLauncher --cli channel"
LOCALAPPDATA=$DEMO/appdata/linux OSTREL_LAUNCHER_CDN=$CDN "$LAUNCHER" --cli channel

say "windows: OstrelLauncher.exe --cli channel (under Wine)"
# shellcheck source=scripts/wine-env.sh
source scripts/wine-env.sh "$BUILD/wine"
LOCALAPPDATA="Z:${DEMO//\//\\}\\appdata\\win" OSTREL_LAUNCHER_CDN=$CDN wine "$LAUNCHER_EXE" --cli channel | cat

if [ -f scripts/demo-install.sh ]; then
  bash scripts/demo-install.sh "$LAUNCHER" "$LAUNCHER_EXE" "$CDN" "$DEMO"
fi

if [ "$WINDOW" = 1 ]; then
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    say "native window on $CDN (close it to end the demo)"
    LOCALAPPDATA=$DEMO/appdata/window OSTREL_LAUNCHER_CDN=$CDN OSTREL_LAUNCHER_SITE=$SITE "$LAUNCHER" --portable
  else
    say "no display for the window: see README, 'The launcher window (Linux)', for xvfb-run and WebDriver"
  fi
fi
