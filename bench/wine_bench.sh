#!/usr/bin/env bash
# The Windows build's downloads under Wine against the plainest WinHTTP loop, in one run and
# from one nginx on loopback: bench/winhttp_loop.cpp fetching the objects of a game like case A
# (four large incompressible files) with 1, 4 and 16 transfers at once, then
# `OstrelLauncher.exe --cli install` of that game. Prints a Markdown table (also written to
# build/wine-bench/results.md) and the install's ratio to the fastest loop, target <= 1.2.
#   bench/wine_bench.sh                                  4 x 512 MiB
#   A_MB=128 bench/wine_bench.sh                         smaller files for a busy machine
#   MODES="sync async-avail" BUFS="64 256 1024" bench/wine_bench.sh   more loop variants
#   ROUNDS=2 bench/wine_bench.sh                         best of two for every figure
# Both builds must exist (scripts/build.sh); the loop is built here.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${OSTREL_BUILD_DIR:-$ROOT/build}
A_MB=${A_MB:-512}
MODES=${MODES:-sync async-avail}
BUFS=${BUFS:-256}
ROUNDS=${ROUNDS:-1}
W=$BUILD/wine-bench
LAUNCHER_EXE=$BUILD/win/src/OstrelLauncher.exe
PUBLISH=$BUILD/linux/tools/ostrel-publish
OUT=$W/results.md
export LC_ALL=C

[ -x "$PUBLISH" ] && [ -f "$LAUNCHER_EXE" ] || { echo "build both first: bash scripts/build.sh" >&2; exit 1; }
cmake -S bench -B "$BUILD/bench-win" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null && cmake --build "$BUILD/bench-win" --target winhttp_loop >/dev/null || exit 1
LOOP=$BUILD/bench-win/winhttp_loop.exe
rm -rf "$W"; mkdir -p "$W/game/Paks"

# best <label> cmd...: the shortest wall time of ROUNDS runs, to the millisecond, in BEST;
# the last run's output in $W/out.<label>. A failed run counts as no figure.
best() {
  local label=$1; shift
  BEST=
  for _ in $(seq 1 "$ROUNDS"); do
    local t0 t1 t
    t0=$(date +%s%N)
    if ! "$@" >"$W/out.$label" 2>&1; then echo "$label failed:" >&2; tail -5 "$W/out.$label" >&2; continue; fi
    t1=$(date +%s%N)
    t=$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.3f", (b - a) / 1e9}')
    if [ -z "$BEST" ] || awk -v a="$t" -v b="$BEST" 'BEGIN {exit !(a < b)}'; then BEST=$t; fi
  done
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0) ? a / b : 0}'; }
rate() { awk -v n="$1" -v t="$2" 'BEGIN {printf "%.1f", (t > 0) ? n / t / 1e6 : 0}'; }

echo "generating game A ($A_MB MiB x 4)"
for i in 1 2 3 4; do head -c $((A_MB * 1048576)) /dev/urandom > "$W/game/Paks/pak$i.pak"; done
printf 'game' > "$W/game/Game.exe"
"$PUBLISH" release --game "$W/game" --out "$W/cdn/root" --key "$BUILD/keys/release.key" --version 1.0 \
  --exe Game.exe >/dev/null || exit 1
rm -rf "$W/game"
manifest=$(ls "$W/cdn/root/manifests/"*.json | head -1)
mapfile -t objects < <(jq -r '.files[] | select(.s > 1048576) | .o' "$manifest")
bytes=$(jq '[.files[] | select(.s > 1048576) | (.zs // .s)] | add' "$manifest")
total=$(find "$W/cdn/root/objects" -type f -printf '%s\n' | awk '{t += $1} END {print t + 0}')

trap 'bash tests/support/nginx.sh stop "$W/cdn" >/dev/null 2>&1; wine_env_stop >/dev/null 2>&1' EXIT
port=$(bash tests/support/nginx.sh start "$W/cdn") || exit 1
base=http://127.0.0.1:$port/
urls=("${objects[@]/#/$base}")
# shellcheck source=scripts/wine-env.sh
source scripts/wine-env.sh "$BUILD/wine" >/dev/null 2>&1

{
  echo "| run | wall, s | MB/s (wall) | MB/s (in the program) | notes |"
  echo "|---|---|---|---|---|"
} > "$OUT"
row() { echo "| $* |" >> "$OUT"; }

# What any program pays to start under Wine: the loop printing its usage.
best start sh -c 'wine "$1"; true' sh "$LOOP"; w_start=$BEST
fastest=; fastest_name=
for mode in $MODES; do
  for buf in $BUFS; do
    for conc in 1 4 16; do
      # Sixteen transfers need sixteen pieces: each object in four ranges.
      split=1; [ "$conc" -gt "${#urls[@]}" ] && split=$(((conc + ${#urls[@]} - 1) / ${#urls[@]}))
      name="loop $mode, $conc at once, ${buf} KiB reads"
      echo "== $name"
      best "loop-$mode-$buf-$conc" wine "$LOOP" --mode "$mode" --conc "$conc" --buf "$buf" --split "$split" "${urls[@]}"
      [ -n "$BEST" ] || continue
      inside=$(sed -n 's/.*MB\/s=\([0-9.]*\).*/\1/p' "$W/out.loop-$mode-$buf-$conc" | tail -1)
      row "$name | $BEST | $(rate "$bytes" "$BEST") | ${inside:-?} | split $split"
      if [ -z "$fastest" ] || awk -v a="$BEST" -v b="$fastest" 'BEGIN {exit !(a < b)}'; then
        fastest=$BEST; fastest_name=$name
      fi
    done
  done
done

wgame="Z:${W//\//\\}\\installed"
echo "== install"
install_once() {
  rm -rf "$W/installed" "$W/appdata"
  env LOCALAPPDATA="Z:${W//\//\\}\\appdata" OSTREL_LAUNCHER_CDN="$base" wine "$LAUNCHER_EXE" --cli install "$wgame"
}
best install install_once; w_inst=$BEST
[ -n "$w_inst" ] || exit 1
row "OstrelLauncher.exe --cli install | $w_inst | $(rate "$total" "$w_inst") | | $(jq '.files | length' "$manifest") files, $total bytes"
verdict=missed; awk -v a="$w_inst" -v b="$fastest" 'BEGIN {exit !(a <= 1.2 * b)}' && verdict=met
{
  echo
  echo "Install / fastest loop ($fastest_name): $(ratio "$w_inst" "$fastest") (target <= 1.2: $verdict)."
  echo "Wine start-up alone (usage text): $w_start s. Wall times include it; objects of $A_MB MiB; best of $ROUNDS."
  echo "Machine: $(nproc) cores; load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)."
} >> "$OUT"
echo; cat "$OUT"
