#!/usr/bin/env bash
# The full uninstall of the real Linux launcher with its GTK dialogs on a virtual display:
# "No" keeps everything; "Yes" removes the data folder and the desktop entries, then the
# closing notice is answered. usage: gtk_uninstall.sh <launcher> <scratch folder>
set -euo pipefail
exe=$1
scratch=$2
rm -rf "$scratch"
fail() { echo "FAIL: $*" >&2; exit 1; }

# answer <case> <key>: starts "--uninstall" in a fresh account, answers the question with
# <key> and, for Yes, the closing notice; waits for the launcher to end.
answer() {
  local case=$1 key=$2 root="$scratch/$1"
  mkdir -p "$root/lad/Ostrel/Launcher/media" "$root/home/Desktop" "$root/home/.local/share/applications"
  printf '{"install_dir": "", "lang": "en"}' > "$root/lad/Ostrel/Launcher/settings.json"
  echo video > "$root/lad/Ostrel/Launcher/media/bg.webm"
  echo entry > "$root/home/Desktop/ostrel-pyreclash-launcher.desktop"
  echo entry > "$root/home/.local/share/applications/ostrel-pyreclash-launcher.desktop"
  LOCALAPPDATA="$root/lad" HOME="$root/home" XDG_DATA_HOME="$root/home/.local/share" \
    XDG_CONFIG_HOME="$root/home/.config" "$exe" --uninstall </dev/null >/dev/null 2>&1 &
  local pid=$! wid
  wid=$(timeout 60 xdotool search --sync --name '^Ostrel: Pyreclash$' | head -n1) || { kill "$pid"; fail "$case: no question"; }
  sleep 1
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  xdotool key --window "$wid" "$key" 2>/dev/null || true  # the box may be gone before the key is released
  if [ "$key" = alt+y ]; then
    local info=""
    for _ in $(seq 1 300); do
      info=$(xdotool search --name '^Ostrel: Pyreclash$' | grep -vx "$wid" | head -n1 || true)
      [ -n "$info" ] && break
      sleep 0.1
    done
    [ -n "$info" ] || { kill "$pid"; fail "$case: no closing notice"; }
    sleep 1
    xdotool windowfocus --sync "$info" 2>/dev/null || true
    xdotool key --window "$info" Return 2>/dev/null || true
  fi
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then kill "$pid"; fail "$case: launcher still running"; fi
  wait "$pid" || fail "$case: exit code $?"
}

answer no alt+n
[ -f "$scratch/no/lad/Ostrel/Launcher/media/bg.webm" ] || fail "no: data folder changed"
[ -f "$scratch/no/home/Desktop/ostrel-pyreclash-launcher.desktop" ] || fail "no: desktop entry removed"

answer yes alt+y
[ ! -e "$scratch/yes/lad/Ostrel/Launcher" ] || fail "yes: data folder left: $(ls -R "$scratch/yes/lad")"
[ ! -e "$scratch/yes/home/Desktop/ostrel-pyreclash-launcher.desktop" ] || fail "yes: desktop entry left"
[ ! -e "$scratch/yes/home/.local/share/applications/ostrel-pyreclash-launcher.desktop" ] || fail "yes: menu entry left"
echo "gtk_uninstall: ok"
