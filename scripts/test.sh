#!/usr/bin/env bash
# Runs every test of both builds: installs what is missing, builds the Linux and Windows
# launchers with a test release key, runs the GoogleTest suites natively and under Wine,
# then the page tests in headless Chromium. Exits non-zero on any failure.
#   scripts/test.sh            everything
#   SKIP_WINDOWS=1 / SKIP_PAGE=1 / SKIP_NATIVE=1 leave a part out while developing
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${OSTREL_BUILD_DIR:-$ROOT/build}
JOBS=${JOBS:-$(nproc)}
failures=()

step() { printf '\n==== %s\n' "$*"; }

step "dependencies"
bash scripts/install-deps.sh || exit 1

step "native build"
bash scripts/build.sh linux || exit 1

if [ -z "${SKIP_NATIVE:-}" ]; then
  step "native tests"
  ctest --test-dir "$BUILD/linux" --output-on-failure -j "$JOBS" || failures+=("native tests")
fi

if [ -z "${SKIP_WINDOWS:-}" ]; then
  step "windows build"
  if bash scripts/build.sh win; then
    step "windows tests under wine"
    # shellcheck source=scripts/wine-env.sh
    source scripts/wine-env.sh "$BUILD/wine"
    ctest --test-dir "$BUILD/win" --output-on-failure -j "$JOBS" || failures+=("windows tests")
    wine_env_stop
  else
    failures+=("windows build")
  fi
fi

if [ -z "${SKIP_PAGE:-}" ] && [ -f scripts/test-page.sh ]; then
  step "page tests"
  bash scripts/test-page.sh || failures+=("page tests")
fi

if [ -z "${SKIP_NATIVE:-}" ]; then
  step "sanitizers, torture and fuzzing"
  bash scripts/test-sanitizers.sh || failures+=("sanitizers")
  bash scripts/test-torture.sh || failures+=("torture")
  bash scripts/fuzz.sh 20 || failures+=("fuzzing")
fi

echo
if [ ${#failures[@]} -gt 0 ]; then
  echo "FAILED: ${failures[*]}"
  exit 1
fi
echo "all test suites passed"
