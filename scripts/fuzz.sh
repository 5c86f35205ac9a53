#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UndefinedBehaviorSanitizer) and
# runs each for a set time over the committed seed corpus.
#   scripts/fuzz.sh [seconds per target]   (default 60)
# Exits non-zero on a crash, hang (10 s per input), leak or sanitizer report; the input that
# caused it is left in build/fuzz/findings/<target>/.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh >/dev/null || exit 1   # standalone on a fresh machine too; quick when all is there
BUILD=${OSTREL_BUILD_DIR:-$PWD/build}
SECONDS_EACH=${1:-60}
JOBS=${JOBS:-$(nproc)}
OUT=$BUILD/fuzz
TARGETS=(json channel manifest state settings feed html)

cmake --preset fuzz -B "$OUT" >/dev/null || exit 1
targets=("${TARGETS[@]/#/fuzz_}")
cmake --build "$OUT" -j "$JOBS" --target "${targets[@]}" >/dev/null || { cmake --build "$OUT" -j 1 --target "${targets[@]}"; exit 1; }

failed=()
for t in "${TARGETS[@]}"; do
  work=$OUT/corpus/$t        # grows between runs; the committed seeds stay as they are
  findings=$OUT/findings/$t
  mkdir -p "$work" "$findings"
  log=$OUT/$t.log
  # -rss_limit_mb: a crafted document must not balloon memory either.
  if timeout $((SECONDS_EACH + 120)) "$OUT/fuzz_$t" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=1024 \
      -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" "$work" "fuzz/corpus/$t" >"$log" 2>&1; then
    printf 'fuzz %-9s ok   %s\n' "$t" "$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs"
  else
    printf 'fuzz %-9s FAIL (see %s)\n' "$t" "$log"
    grep -m5 -E 'ERROR|property failed|runtime error|SUMMARY' "$log"
    failed+=("$t")
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "fuzz failures: ${failed[*]}"; exit 1; }
