#!/usr/bin/env bash
# The install engine against the best standard-tool pipeline, on three synthetic games served
# by nginx on loopback. One command; prints a Markdown table (also written to
# build/bench-run/results.md) with the commands behind every figure.
#   bench/run.sh                 full sizes: A 4 x 512 MiB, B 20,000 x 16 KiB, C about 2 GiB
#   A_MB=128 C_MB=500 bench/run.sh   smaller games for a busy machine
#   WINE=0 bench/run.sh          leave out the Windows build under Wine
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh >/dev/null || exit 1   # standalone on a fresh machine too; quick when all is there
ROOT=$PWD
BUILD=${OSTREL_BUILD_DIR:-$ROOT/build}
A_MB=${A_MB:-512}
B_FILES=${B_FILES:-20000}
C_MB=${C_MB:-2048}
WINE=${WINE:-1}
W=$BUILD/bench-run
LAUNCHER=$BUILD/linux/src/OstrelLauncher
LAUNCHER_EXE=$BUILD/win/src/OstrelLauncher.exe
PUBLISH=$BUILD/linux/tools/ostrel-publish
GEN=$BUILD/linux/tools/ostrel-demo-game
OUT=$W/results.md
[ -x "$LAUNCHER" ] && [ -x "$PUBLISH" ] && [ -x "$GEN" ] || bash scripts/build.sh linux >/dev/null || exit 1
[ -x "$BUILD/bench/manifest_decode_bench" ] || { cmake -S bench -B "$BUILD/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null \
  && cmake --build "$BUILD/bench" --target manifest_decode_bench >/dev/null; }
rm -rf "$W"; mkdir -p "$W"
LOAD_START=$(cut -d' ' -f1-3 /proc/loadavg)   # the machine is shared: compare ratios from one run
export LC_ALL=C

# timed <label> cmd...: runs the command under /usr/bin/time; sets T_WALL, T_CPU (s), T_RSS (KiB).
# The wall time is taken to the millisecond here: /usr/bin/time rounds to 10 ms, which is the
# whole of a short re-run.
timed() {
  local label=$1; shift
  local t0 t1
  t0=$(date +%s%N)
  /usr/bin/time -f '%e %U %S %M' -o "$W/time.$label" "$@" >"$W/out.$label" 2>&1 || { echo "$label failed:"; tail -5 "$W/out.$label"; }
  t1=$(date +%s%N)
  read -r _ u s T_RSS < "$W/time.$label"
  T_WALL=$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.3f", (b - a) / 1e9}')
  T_CPU=$(awk -v u="$u" -v s="$s" 'BEGIN {printf "%.2f", u + s}')
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0) ? a / b : 0}'; }
gib() { awk -v b="$1" 'BEGIN {printf "%.3f", b / 1073741824}'; }

# ---- games
echo "generating games"
mkdir -p "$W/A/game/Paks" "$W/B/game"
for i in 1 2 3 4; do head -c $((A_MB * 1048576)) /dev/urandom > "$W/A/game/Paks/pak$i.pak"; done
printf 'game' > "$W/A/game/Game.exe"
# One process writes all of B (a process per file took minutes on a busy machine).
python3 - "$W/B/game/Data" "$B_FILES" <<'PY'
import os, sys
root, n = sys.argv[1], int(sys.argv[2])
for i in range(n):
    d = os.path.join(root, "d%d" % (i % 100))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "f%05d" % i), "wb") as f:
        f.write(os.urandom(16384))
PY
printf 'game' > "$W/B/game/Game.exe"
"$GEN" "$W/C/game" --mb "$C_MB" >/dev/null; printf 'game' > "$W/C/game/Game.exe"
for c in A B C; do
  "$PUBLISH" release --game "$W/$c/game" --out "$W/$c/cdn/root" --key "$BUILD/keys/release.key" --version 1.0 \
    --exe Game.exe >/dev/null || exit 1
  rm -rf "$W/$c/game"   # the published objects are the only copy; nginx serves them from the page cache
done

# Per-core rates of this machine, measured from cache on one core.
# SHA-256 from cache on one core (1 MiB blocks), as openssl's own benchmark reports it.
SHA_RATE=$(openssl speed -evp sha256 -bytes 1048576 -seconds 1 2>/dev/null | awk '$1 == "sha256" {sub(/k$/, "", $2); printf "%.0f", $2 * 1000}')
gzip -c "$W/C/cdn/root/manifests/"*.json > /dev/null
big_gz=$(find "$W/C/cdn/root/objects" -name '*.gz' -printf '%s %p\n' | sort -n | tail -1 | cut -d' ' -f2)
gz_out=$(gzip -dc "$big_gz" | wc -c)
timed gunzip gzip -dc "$big_gz"; INFL_RATE=$(awk -v c="$T_CPU" -v n="$gz_out" 'BEGIN {printf "%.0f", n / (c > 0 ? c : 0.01)}')

{
  echo "| case | measure | ours | peer | ours/peer | notes |"
  echo "|---|---|---|---|---|---|"
} > "$OUT"
row() { echo "| $* |" >> "$OUT"; }

trap 'for c in A B C; do bash tests/support/nginx.sh stop "$W/$c/cdn" >/dev/null 2>&1; done' EXIT
for c in A B C; do
  echo "== case $c"
  port=$(bash tests/support/nginx.sh start "$W/$c/cdn") || exit 1
  base=http://127.0.0.1:$port/
  manifest=$(ls "$W/$c/cdn/root/manifests/"*.json | head -1)
  files=$(jq '.files | length' "$manifest")
  packed=$(jq '[.files[] | select(.z == "gz")] | length' "$manifest")
  transfer=$(find "$W/$c/cdn/root/objects" -type f -printf '%s\n' | awk '{t += $1} END {print t + 0}')
  installed=$(jq '[.files[].s] | add' "$manifest")
  inflated=$(jq '[.files[] | select(.z == "gz") | .s] | add // 0' "$manifest")
  if [ "$c" = A ]; then
    # Receiving costs a core too: curl's own CPU for a large object into /dev/null.
    largest=$(find "$W/$c/cdn/root/objects" -type f -printf '%s objects/%P\n' | sort -n | tail -1)
    # Its CPU time hides the copy out of the socket (the kernel does it in the sender's
    # softirq on loopback), so the rate is taken from the wall time of one stream: the
    # most one core receives.
    timed recv curl -sf -o /dev/null "$base${largest#* }"
    RECV_RATE=$(awk -v t="$T_WALL" -v n="${largest%% *}" 'BEGIN {printf "%.0f", n / (t > 0.001 ? t : 0.001)}')
  fi
  floor=$(awk -v t="$transfer" -v r="$RECV_RATE" -v i="$inflated" -v ir="$INFL_RATE" -v h="$installed" -v hr="$SHA_RATE" \
    'BEGIN {printf "%.2f", (t / r + i / ir + h / hr) / 2}')
  cli=(env LOCALAPPDATA="$W/appdata" OSTREL_LAUNCHER_CDN="$base" "$LAUNCHER" --cli)

  best_ours=999999; best_peer=999999
  for round in 1 2; do
    rm -rf "$W/$c/ours"; sync
    timed ours-$c "${cli[@]}" install "$W/$c/ours"
    if awk -v a="$T_WALL" -v b="$best_ours" 'BEGIN {exit !(a < b)}'; then best_ours=$T_WALL; ours_cpu=$T_CPU; ours_rss=$T_RSS; fi
    rm -rf "$W/$c/peer"; sync
    timed peer-$c bash bench/peer_install.sh "$manifest" "$base" "$W/$c/peer"
    if awk -v a="$T_WALL" -v b="$best_peer" 'BEGIN {exit !(a < b)}'; then best_peer=$T_WALL; peer_cpu=$T_CPU; fi
  done
  cpu_gib=$(awk -v c="$ours_cpu" -v b="$installed" 'BEGIN {printf "%.2f", c / (b / 1073741824)}')
  eval "INSTALL_PEER_$c=$(ratio "$best_ours" "$best_peer"); INSTALL_FLOOR_$c=$(ratio "$best_ours" "$floor")"
  row "$c ($files files, $packed packed, $(gib "$installed") GiB, $(gib "$transfer") GiB sent) | install, s | $best_ours | $best_peer | $(ratio "$best_ours" "$best_peer") | ours: ${ours_cpu} CPU s, ${cpu_gib} CPU s/GiB, peak RSS $((ours_rss / 1024)) MiB; peer ${peer_cpu} CPU s; floor ${floor} s, ours/floor $(ratio "$best_ours" "$floor")"

  # Re-runs and walks are short: the best of three of each.
  rerun=999999; walk=999999
  for round in 1 2 3; do
    timed rerun-$c "${cli[@]}" install "$W/$c/ours"
    if awk -v a="$T_WALL" -v b="$rerun" 'BEGIN {exit !(a < b)}'; then rerun=$T_WALL; rerun_rss=$T_RSS; fi
    timed walk-$c find "$W/$c/ours" -printf '%s %T@\n'
    if awk -v a="$T_WALL" -v b="$walk" 'BEGIN {exit !(a < b)}'; then walk=$T_WALL; fi
  done
  eval "RERUN_$c=$(ratio "$rerun" "$walk")"
  row "$c | unchanged re-run, s | $rerun | $walk | $(ratio "$rerun" "$walk") | peer: find -printf '%s %T@'; ours peak RSS $((rerun_rss / 1024)) MiB"

  timed repair-$c "${cli[@]}" repair "$W/$c/ours"; repair=$T_WALL
  timed hash-$c bash bench/peer_repair.sh "$manifest" "$W/$c/ours"; hash=$T_WALL
  eval "REPAIR_TP_$c=$(ratio "$hash" "$repair")"
  row "$c | repair, s | $repair | $hash | $(ratio "$repair" "$hash") | peer: openssl dgst -sha256, two processes; throughput ours/peer $(ratio "$hash" "$repair")"

  if [ "$WINE" = 1 ] && [ -x "$LAUNCHER_EXE" ] && [ "$c" != B ]; then
    # shellcheck source=scripts/wine-env.sh
    source scripts/wine-env.sh "$BUILD/wine" >/dev/null 2>&1
    wgame="Z:${W//\//\\}\\$c\\wine"
    wcli=(env LOCALAPPDATA="Z:${W//\//\\}\\appdata-win" OSTREL_LAUNCHER_CDN="$base" wine "$LAUNCHER_EXE" --cli)
    rm -rf "$W/$c/wine"
    timed wine-$c "${wcli[@]}" install "$wgame"; w_inst=$T_WALL
    timed wine-rerun-$c "${wcli[@]}" install "$wgame"; w_rerun=$T_WALL
    # What any program pays to start under Wine: the launcher printing its usage.
    timed wine-start-$c sh -c 'wine "$1" --cli; true' sh "$LAUNCHER_EXE"; w_start=$T_WALL  # usage exits 2
    wine_env_stop >/dev/null 2>&1
    row "$c | Windows build under Wine: install, s | $w_inst | $best_ours (native) | $(ratio "$w_inst" "$best_ours") | "
    row "$c | Windows build under Wine: re-run, s | $w_rerun | $rerun (native) | $(ratio "$w_rerun" "$rerun") | Wine start-up alone (usage text): $w_start s"
  fi
  rm -rf "$W/$c/ours" "$W/$c/peer" "$W/$c/wine"
  bash tests/support/nginx.sh stop "$W/$c/cdn" >/dev/null
done

echo "== manifest decode"
"$BUILD/bench/manifest_decode_bench" 200000 > "$W/manifest.txt" 2>&1
sed 's/^/    /' "$W/manifest.txt"

# The targets, each beside its figure from this run. A target passes when the figure is on
# the right side of it; "le" means at most, "ge" at least.
read -r _ _ DEC_COLD DEC_WARM DEC_PEAK < <(grep '^streaming' "$W/manifest.txt" | sed 's/  */ /g')
target() {  # label figure le|ge limit
  local met
  [ -n "$2" ] || { echo "| $1 | not measured | $4 | |" >> "$OUT"; return; }
  met=$(awk -v f="$2" -v l="$4" -v op="$3" 'BEGIN {print ((op == "le" ? f <= l : f >= l) ? "met" : "missed")}')
  echo "| $1 | $2 | $([ "$3" = le ] && echo "≤" || echo "≥") $4 | $met |" >> "$OUT"
}
{
  echo
  echo "| target | this run | target | |"
  echo "|---|---|---|---|"
} >> "$OUT"
target "install B vs the peer pipeline, ratio" "${INSTALL_PEER_B:-}" le 0.8
for c in A B C; do v=RERUN_$c; target "unchanged re-run $c vs the find -printf walk, ratio" "${!v:-}" le 1.5; done
target "install C vs the CPU-bound floor, ratio" "${INSTALL_FLOOR_C:-}" le 1.15
target "repair B throughput vs two openssl dgst processes" "${REPAIR_TP_B:-}" ge 1.0
target "manifest decode of 200,000 entries, cold ms" "${DEC_COLD:-}" le 250
target "manifest decode of 200,000 entries, peak +MiB" "${DEC_PEAK:-}" le 40

{
  echo
  echo "Per-core rates measured in this run: SHA-256 $(awk -v r="$SHA_RATE" 'BEGIN {printf "%.0f", r / 1e6}') MB/s, inflate $(awk -v r="$INFL_RATE" 'BEGIN {printf "%.0f", r / 1e6}') MB/s of output, receive (curl from loopback nginx) $(awk -v r="$RECV_RATE" 'BEGIN {printf "%.0f", r / 1e6}') MB/s."
  echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'); load average at the start: $LOAD_START, at the end: $(cut -d' ' -f1-3 /proc/loadavg)."
  echo
  echo "Manifest decode of 200,000 entries (bench/manifest_decode.cpp):"
  echo '```'
  cat "$W/manifest.txt"
  echo '```'
} >> "$OUT"
echo; cat "$OUT"
if [ "$WINE" = 1 ]; then echo "== Windows build under Wine against the plainest WinHTTP loop"; A_MB="$A_MB" bash bench/wine_bench.sh; fi
