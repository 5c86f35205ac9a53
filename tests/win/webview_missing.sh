#!/usr/bin/env bash
# The window start without a web view runtime, end to end: the real launcher under Wine shows
# the "webview_missing" question; "Yes" hands the download page to the shell (observed through
# the desktop opener Wine's browser bridge calls), "No" opens nothing. Needs a display
# (with_display.sh) and the caller's Wine prefix.
# usage: webview_missing.sh <launcher.exe> <scratch folder>
set -euo pipefail
exe=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch/bin"
cat > "$scratch/bin/xdg-open" <<SH
#!/bin/sh
printf '%s\n' "\$@" >> "$scratch/opened.txt"
SH
chmod +x "$scratch/bin/xdg-open"
export PATH="$scratch/bin:$PATH"

fail() { echo "FAIL: $*" >&2; exit 1; }

# answer <key> <case>: starts the launcher (portable: it must not install itself and hand over to
# the installed copy), answers its question with <key>, waits for its end.
answer() {
  local key=$1 case=$2 data="$scratch/$2"
  mkdir -p "$data"
  LOCALAPPDATA="Z:${data//\//\\}" wine "$exe" --portable >/dev/null 2>&1 &
  local pid=$!
  local wid
  wid=$(timeout 90 xdotool search --sync --name '^Ostrel: Pyreclash$' | head -n1) || { kill "$pid" 2>/dev/null; fail "$case: no message box"; }
  sleep 1  # the box takes keyboard focus once it is drawn
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  xdotool key --window "$wid" "$key"
  for _ in $(seq 1 600); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then kill "$pid"; fail "$case: launcher still running after the answer"; fi
  wait "$pid" || fail "$case: launcher exit code $?"
  log="$data/Ostrel/Launcher/launcher.log"
  grep -q 'window: no web view runtime installed' "$log" || fail "$case: log: $(cat "$log")"
}

answer n no
[ ! -s "$scratch/opened.txt" ] || fail "no: opened $(cat "$scratch/opened.txt")"

answer y yes
for _ in $(seq 1 100); do [ -s "$scratch/opened.txt" ] && break; sleep 0.1; done
grep -qx 'https://go.microsoft.com/fwlink/p/?LinkId=2124703' "$scratch/opened.txt" \
  || fail "yes: opened: $(cat "$scratch/opened.txt" 2>/dev/null)"
echo "webview_missing: ok"
