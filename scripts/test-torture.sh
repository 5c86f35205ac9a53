#!/usr/bin/env bash
# The launcher binary under abuse, against nginx on loopback (native build):
#   1. kill -9 at random moments of an install (scan, download, placing, state writes), then
#      a run to completion: every file verified against the manifest, nothing outside the
#      game folder touched, no ".tmp"/".ostrel-new" left, state.json valid, and the bytes
#      fetched again bounded by what can be in flight at a kill;
#   2. the CDN gone for a few seconds in the middle of an install, then back: the run ends well;
#   3. disk full on a small tmpfs: the space check refuses cleanly ("no-space:"); space
#      running out in the middle ends with a clear error, nothing placed is corrupt, and a
#      re-run after freeing space completes (skipped where tmpfs cannot be mounted).
#   scripts/test-torture.sh            CI counts (KILLS=8, GAME_MB=120)
#   KILLS=30 GAME_MB=600 scripts/test-torture.sh   the long run
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh >/dev/null || exit 1   # standalone on a fresh machine too; quick when all is there
ROOT=$PWD
BUILD=${OSTREL_BUILD_DIR:-$ROOT/build}
KILLS=${KILLS:-8}
GAME_MB=${GAME_MB:-120}
SEED=${SEED:-$RANDOM}
LAUNCHER=$BUILD/linux/src/OstrelLauncher
PUBLISH=$BUILD/linux/tools/ostrel-publish
GEN=$BUILD/linux/tools/ostrel-demo-game
W=$BUILD/torture
failures=()
fail() { echo "FAIL: $*"; failures+=("$1"); }

[ -x "$LAUNCHER" ] && [ -x "$PUBLISH" ] && [ -x "$GEN" ] || bash scripts/build.sh linux >/dev/null || exit 1
RANDOM=$SEED
echo "torture: seed $SEED, $KILLS kills, game of about $GAME_MB MB"

rm -rf "$W"; mkdir -p "$W"
"$GEN" "$W/src" --mb "$GAME_MB" >/dev/null
printf 'game' > "$W/src/Pyreclash.exe"
"$PUBLISH" release --game "$W/src" --out "$W/cdn/root" --key "$BUILD/keys/release.key" --version 1.0 \
  --exe Pyreclash.exe >/dev/null || exit 1
manifest=$(ls "$W"/cdn/root/manifests/*.json | head -1)
transfer=$(find "$W/cdn/root/objects" -type f -printf '%s\n' | awk '{t += $1} END {print t + 0}')
nfiles=$(jq '.files | length' "$manifest")
port=$(bash tests/support/nginx.sh start "$W/cdn") || exit 1
trap 'bash tests/support/nginx.sh stop "$W/cdn" >/dev/null 2>&1' EXIT
CDN=http://127.0.0.1:$port/
ACCESS=$W/cdn/logs/access.log
mark() { wc -l < "$ACCESS"; }
sent_since() { tail -n +$(( $1 + 1 )) "$ACCESS" | awk '$7 ~ /\/objects\// {t += $10} END {print t + 0}'; }
cli() { LOCALAPPDATA=$W/appdata OSTREL_LAUNCHER_CDN=$CDN "$LAUNCHER" --cli "$@"; }

# verify <game dir>: every manifest file present with its digest, nothing half-written left.
verify() {
  local g=$1 ok=0
  jq -r '.files[] | "\(.h | ascii_downcase)  \(.p)"' "$manifest" > "$W/sums"
  (cd "$g" && sha256sum --quiet -c "$W/sums") >"$W/verify.log" 2>&1 || { echo "digest check failed:"; head "$W/verify.log"; ok=1; }
  local left; left=$(find "$g" \( -name '*.tmp' -o -name '*.ostrel-new' -o -name '*.part' \) | head -5)
  [ -z "$left" ] || { echo "left behind: $left"; ok=1; }
  jq -e --arg n "$nfiles" '.complete == true and .version == "1.0" and (.files | length) == ($n | tonumber)' \
    "$g/.ostrel/state.json" >/dev/null || { echo "state.json not valid and complete"; ok=1; }
  local extra; extra=$( (cd "$g" && find . -type f ! -path './.ostrel/*' | sed 's|^\./||' | sort) | comm -23 - <(jq -r '.files[].p' "$manifest" | sort) | head -3)
  [ -z "$extra" ] || { echo "files not in the manifest: $extra"; ok=1; }
  return $ok
}

# ---- 1. kill -9 at random moments
echo "== kill -9 during install"
box=$W/box; game=$box/game
mkdir -p "$box/neighbour/sub"; printf 'keep' > "$box/neighbour/sub/file"; printf 'keep' > "$box/game.tmp"
snapshot() { (cd "$box" && find . -mindepth 1 -path ./game -prune -o -printf '%p %s %T@\n' | sort); }
before=$(snapshot)
# One undisturbed install elsewhere gives the time scale for the kill moments.
m=$(mark); t0=$(date +%s%N); cli install "$W/ref" >/dev/null; t1=$(date +%s%N)
full_ms=$(( (t1 - t0) / 1000000 )); ref_sent=$(sent_since "$m")
echo "undisturbed install: ${full_ms} ms, $ref_sent bytes of $transfer"
rm -rf "$W/ref"
m=$(mark); kills_done=0; early=0
for i in $(seq 1 "$KILLS"); do
  # Moments spread over the install; later runs start with a scan of what is already placed.
  delay_ms=$(( 20 + RANDOM % (full_ms * 2 / KILLS + 1) ))
  LOCALAPPDATA=$W/appdata OSTREL_LAUNCHER_CDN=$CDN "$LAUNCHER" --cli install "$game" >"$W/kill-$i.log" 2>&1 &
  pid=$!
  sleep "$(awk -v ms="$delay_ms" 'BEGIN {printf "%.3f", ms / 1000}')"
  if kill -9 "$pid" 2>/dev/null; then kills_done=$((kills_done + 1)); else early=$((early + 1)); fi
  wait "$pid" 2>/dev/null
  phase=$(grep -o '^[0-9:]* [a-z]*' "$W/kill-$i.log" | tail -1 | cut -d' ' -f2)
  printf '  kill %2d after %5d ms (last phase %s)\n' "$i" "$delay_ms" "${phase:-start}"
done
cli install "$game" > "$W/final.log" 2>&1; rc=$?
sent=$(sent_since "$m")
again=$(( sent - transfer ))
# In flight at a kill: the 256 KiB copy buffer of each of the 30 connections (6 large-file +
# 24 small-file workers), and on the 6 large transfers what sat in the socket buffers (the
# client's receive buffer and what nginx had handed to its send buffer). Small objects are
# below 1 MiB, so their buffers hold at most that.
rmem=$(awk '{print $3}' /proc/sys/net/ipv4/tcp_rmem); wmem=$(awk '{print $3}' /proc/sys/net/ipv4/tcp_wmem)
bound=$(( kills_done * (30 * 262144 + 6 * (rmem + wmem) + 24 * 1048576) ))
echo "after $kills_done kills ($early runs had already ended): exit $rc, $sent bytes sent for $transfer, fetched again $again (bound $bound)"
[ $rc -eq 0 ] || { tail -3 "$W/final.log"; fail "kill: final run"; }
verify "$game" || fail "kill: verification"
[ "$(snapshot)" = "$before" ] || fail "kill: something outside the game folder changed"
[ "$again" -le "$bound" ] || fail "kill: fetched again more than was in flight"
echo "KILL_REFETCH kills=$kills_done refetched=$again transfer=$transfer"

# ---- 2. the CDN gone in the middle, then back
echo "== CDN gone for 3 s in the middle of an install"
g2=$W/outage
LOCALAPPDATA=$W/appdata OSTREL_LAUNCHER_CDN=$CDN "$LAUNCHER" --cli install "$g2" >"$W/outage.log" 2>&1 &
pid=$!
sleep "$(awk -v ms="$full_ms" 'BEGIN {printf "%.3f", ms / 3000}')"
kill -QUIT "$(cat "$W/cdn/nginx.pid")"   # graceful stop: open transfers end, new ones are refused
sleep 3
nginx -c "$W/cdn/nginx.conf" -p "$W/cdn" || fail "outage: nginx restart"
wait "$pid"; rc=$?
echo "outage run: exit $rc: $(tail -1 "$W/outage.log")"
[ $rc -eq 0 ] || fail "outage: run"
verify "$g2" || fail "outage: verification"
rm -rf "$g2"

# ---- 3. disk full
echo "== disk full"
small=$W/small
mkdir -p "$small"
# need = transfer + installed bytes, plus the 256 MiB reserve the space check keeps.
installed=$(jq '[.files[].s] | add' "$manifest")
need=$(( transfer + installed + 268435456 ))
if mount -t tmpfs -o size=$(( need / 2 )) tmpfs "$small" 2>/dev/null; then
  out=$(cli install "$small/game" 2>&1); rc=$?
  echo "too small: exit $rc: $(echo "$out" | tail -1)"
  [ $rc -eq 1 ] && echo "$out" | grep -q 'ERROR no-space:[0-9]*:[0-9]*$' || fail "disk full: space check"
  [ -z "$(find "$small/game" -type f ! -path '*/.ostrel/*' 2>/dev/null)" ] || fail "disk full: files written despite the check"
  umount "$small"
  # Enough for the check; another program then fills the disk while we download.
  mount -t tmpfs -o size=$(( need + 16 * 1048576 )) tmpfs "$small"
  LOCALAPPDATA=$W/appdata OSTREL_LAUNCHER_CDN=$CDN "$LAUNCHER" --cli install "$small/game" >"$W/full.log" 2>&1 &
  pid=$!
  for _ in $(seq 1 500); do [ -n "$(ls "$small/game/.ostrel/dl" 2>/dev/null)" ] && break; sleep 0.01; done
  # Held still while the filler takes the rest of the disk, so the run cannot finish first.
  kill -STOP "$pid"
  dd if=/dev/zero of="$small/filler" bs=1M status=none 2>/dev/null
  kill -CONT "$pid"
  wait "$pid"; rc=$?
  echo "ran out in the middle: exit $rc: $(tail -1 "$W/full.log")"
  [ $rc -eq 1 ] && grep -qi 'ERROR .*no space' "$W/full.log" || fail "disk full: clear error"
  # Whatever was placed is intact: a file at a manifest path is never half-written.
  jq -r '.files[] | "\(.h | ascii_downcase)  \(.p)"' "$manifest" | while read -r h p; do
    [ -f "$small/game/$p" ] || continue
    echo "$h  $p"
  done > "$W/placed"
  # The filler may take the disk before the first file is placed: no list, nothing to check.
  if [ -s "$W/placed" ]; then
    (cd "$small/game" && sha256sum --quiet -c "$W/placed") || fail "disk full: a placed file is corrupt"
  fi
  echo "placed before the disk was full: $(wc -l < "$W/placed") of $nfiles files"
  rm -f "$small/filler"
  cli install "$small/game" > "$W/full2.log" 2>&1 || { tail -2 "$W/full2.log"; fail "disk full: re-run"; }
  verify "$small/game" || fail "disk full: verification after re-run"
  umount "$small"
else
  echo "SKIPPED: tmpfs cannot be mounted here"
fi

echo
if [ ${#failures[@]} -gt 0 ]; then echo "torture FAILED: ${failures[*]} (seed $SEED)"; exit 1; fi
echo "torture passed (seed $SEED)"
