#!/usr/bin/env bash
# The install engine on the demo release: install with progress, an unchanged second run,
# a repair of two damaged files, and a pause with --stop-after-mb that a second run
# resumes; natively and, when a Windows build is given, under Wine. Prints the figures.
#   scripts/demo-install.sh <linux launcher> <windows launcher or ""> <CDN base URL> <demo folder>
# The demo folder holds the nginx state (cdn/, whose access log gives the bytes sent).
set -euo pipefail
LAUNCHER=${1:?linux launcher}
LAUNCHER_EXE=${2:-}
CDN=${3:?CDN base URL}
DEMO=${4:?demo folder}
ACCESS=$DEMO/cdn/logs/access.log
STOP_MB=${STOP_MB:-60}

# Readers below take the whole input (sed -n 1p, not head -1) so that, with pipefail, a
# writer never dies of SIGPIPE and fails the script by chance.
manifest=$(ls -t "$DEMO"/cdn/root/manifests/*.json | sed -n 1p)
manifest_bytes=$(grep -o '"s":[0-9]*' "$manifest" | awk -F: '{t += $2} END {print t}')
# Distinct objects are what an install downloads (content-addressed: shared content once).
transfer_bytes=$(find "$DEMO/cdn/root/objects" -type f -printf '%s\n' | awk '{t += $1} END {print t + 0}')

now() { date +%s.%N; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", b - a}'; }
log_mark() { [ -f "$ACCESS" ] && wc -l < "$ACCESS" || echo 0; }
# Body bytes nginx sent for objects since a mark.
sent_since() { tail -n +$(( $1 + 1 )) "$ACCESS" | awk '$7 ~ /\/objects\// {t += $10} END {print t + 0}'; }

declare -a FIGURES

cli() {  # cli <platform> args...
  local plat=$1; shift
  if [ "$plat" = linux ]; then
    LOCALAPPDATA=$DEMO/appdata/linux OSTREL_LAUNCHER_CDN=$CDN "$LAUNCHER" --cli "$@"
  else
    LOCALAPPDATA="Z:${DEMO//\//\\}\\appdata\\win" OSTREL_LAUNCHER_CDN=$CDN wine "$LAUNCHER_EXE" --cli "$@" | tr -d '\r'
  fi
}
# Runs the launcher (its output shown as it comes) and stops the demo unless the run exits
# with the expected code and its last line reports the expected outcome. Wine gives exit
# code 0 for a process that died of an unhandled exception, so the code alone cannot tell
# a finished run from a crashed one.
RUN_LOG=$DEMO/last-run.log
run_expect() {  # run_expect <exit code> <outcome word> <platform> args...
  local want_rc=$1 want=$2 rc last
  shift 2
  set +e
  cli "$@" | tee "$RUN_LOG"
  rc=${PIPESTATUS[0]}
  set -e
  last=$(tail -n 1 "$RUN_LOG")
  if [ "$rc" != "$want_rc" ] || [[ "$last" != *" $want "* ]]; then
    printf '\ndemo-install: FAILED: %s %s did not end with %s: exit code %s (expected %s), last line: %s\n' \
      "$1" "$2" "$want" "$rc" "$want_rc" "${last:-<none>}" >&2
    exit 1
  fi
}
gamedir() {  # the folder as the launcher of that platform names it
  if [ "$1" = linux ]; then echo "$2"; else echo "Z:${2//\//\\}"; fi
}

demo() {
  local plat=$1 base=$DEMO/install-$1
  rm -rf "$base"; mkdir -p "$base"
  local game=$base/game dir; dir=$(gamedir "$plat" "$game")

  printf '\n---- %s: install\n' "$plat"
  local m t0 t1
  m=$(log_mark); t0=$(now)
  run_expect 0 DONE "$plat" install "$dir"
  t1=$(now)
  local install_s; install_s=$(secs "$t0" "$t1"); local got; got=$(sent_since "$m")

  printf '\n---- %s: second run, nothing changed\n' "$plat"
  m=$(log_mark); t0=$(now)
  run_expect 0 DONE "$plat" install "$dir"
  t1=$(now)
  local again_s; again_s=$(secs "$t0" "$t1"); local again_got; again_got=$(sent_since "$m")

  printf '\n---- %s: damage two files and repair\n' "$plat"
  # Same size, other bytes, in the middle of the largest archive; a small file cut short.
  printf 'DAMAGED!' | dd of="$game/Brennic_Data/Paks/core.pak" bs=1 seek=$(( 50 * 1048576 )) conv=notrunc status=none
  small=$(find "$game/Brennic_Data/Config" -type f | sort | sed -n 1p)
  head -c 100 "$small" > "$small.tmp" && mv "$small.tmp" "$small"
  m=$(log_mark); t0=$(now)
  run_expect 0 DONE "$plat" repair "$dir"
  t1=$(now)
  local repair_s; repair_s=$(secs "$t0" "$t1"); local repair_got; repair_got=$(sent_since "$m")
  [[ "$(tail -n 1 "$RUN_LOG")" == *" fixed 2 "* ]] || { echo "demo-install: FAILED: repair did not report fixed 2" >&2; exit 1; }

  printf '\n---- %s: install paused after %d MB, then resumed\n' "$plat" "$STOP_MB"
  local game2=$base/game-paused dir2; dir2=$(gamedir "$plat" "$game2")
  m=$(log_mark)
  run_expect 10 PAUSED "$plat" install "$dir2" --stop-after-mb "$STOP_MB"
  local paused_got; paused_got=$(sent_since "$m")
  echo "exit code 10; part files kept: $(ls "$game2/.ostrel/dl" | wc -l), $(du -sb "$game2/.ostrel/dl" | cut -f1) bytes"
  m=$(log_mark)
  run_expect 0 DONE "$plat" install "$dir2"
  local resume_got; resume_got=$(sent_since "$m")
  diff -rq --exclude=.ostrel "$game" "$game2" >/dev/null || { echo "demo-install: FAILED: resumed install differs" >&2; exit 1; }

  FIGURES+=("$plat: install ${install_s}s, downloaded $got bytes of $manifest_bytes installed ($transfer_bytes to transfer); unchanged second run ${again_s}s ($again_got bytes); repair of 2 files ${repair_s}s ($repair_got bytes); paused after $paused_got bytes, resume fetched $resume_got more")
}

demo linux
if [ -n "$LAUNCHER_EXE" ] && [ -f "$LAUNCHER_EXE" ] && command -v wine >/dev/null; then
  demo windows
fi

printf '\n==== install engine figures (manifest: %s)\n' "$(basename "$manifest")"
for f in "${FIGURES[@]}"; do echo "$f"; done
