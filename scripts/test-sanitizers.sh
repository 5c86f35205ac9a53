#!/usr/bin/env bash
# Runs the native tests again under sanitizers and fails on any report:
#   - unit and network tests built with AddressSanitizer + UndefinedBehaviorSanitizer
#   - the install engine's tests built with ThreadSanitizer
# Each build lives in its own folder (build/asan, build/tsan) beside the normal one.
#   scripts/test-sanitizers.sh [asan|tsan|all]
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh >/dev/null || exit 1   # standalone on a fresh machine too; quick when all is there
ROOT=$PWD
BUILD=${OSTREL_BUILD_DIR:-$ROOT/build}
JOBS=${JOBS:-$(nproc)}
what=${1:-all}
keys=$BUILD/keys
failures=()

if [ ! -s "$keys/release.pub" ]; then bash scripts/build.sh linux >/dev/null || exit 1; fi
PUB=$(tr -d '\n' < "$keys/release.pub")

configure() {  # <preset>
  cmake --preset "$1" -B "$BUILD/$1" -DOSTREL_RELEASE_PUBKEY="$PUB" -DOSTREL_TEST_KEYS="$keys" >/dev/null
}

# halt_on_error makes every report fatal, so the test that caused it fails.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$ROOT/tests/sanitizers.supp"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

if [ "$what" = asan ] || [ "$what" = all ]; then
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer: unit and network tests"
  configure asan
  if cmake --build "$BUILD/asan" -j "$JOBS" >"$BUILD/asan-build.log" 2>&1; then
    ctest --test-dir "$BUILD/asan" -L 'unit|net' --output-on-failure -j "$JOBS" || failures+=("asan+ubsan")
  else
    tail -30 "$BUILD/asan-build.log"; failures+=("asan build")
  fi
fi

if [ "$what" = tsan ] || [ "$what" = all ]; then
  echo "== ThreadSanitizer: install engine tests"
  configure tsan
  targets=(OstrelLauncher ostrel-publish installer_unit_tests installer_run_tests installer_buffer_tests installer_hostile_tests
           cli_install_tests)
  if cmake --build "$BUILD/tsan" -j "$JOBS" --target "${targets[@]}" >"$BUILD/tsan-build.log" 2>&1; then
    ctest --test-dir "$BUILD/tsan" -R '^(fixture\.nginx\.|installer_|cli_install_)' --output-on-failure -j "$JOBS" \
      || failures+=("tsan")
  else
    tail -30 "$BUILD/tsan-build.log"; failures+=("tsan build")
  fi
fi

if [ ${#failures[@]} -gt 0 ]; then echo "sanitizer failures: ${failures[*]}"; exit 1; fi
echo "sanitizer runs passed"
