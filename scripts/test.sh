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

# A release key made for the tests; the launchers under test are built with its public half.
keys=$BUILD/keys
configure_native() {
  cmake -S . -B "$BUILD/linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}
step "native build"
configure_native || exit 1
if [ ! -s "$keys/release.pub" ]; then
  cmake --build "$BUILD/linux" --target ostrel-publish -j "$JOBS" >/dev/null || exit 1
  "$BUILD/linux/tools/ostrel-publish" keygen "$keys" >/dev/null || exit 1
fi
PUB=$(tr -d '\n' < "$keys/release.pub")
configure_native -DOSTREL_RELEASE_PUBKEY="$PUB" -DOSTREL_TEST_KEYS="$keys" || exit 1
cmake --build "$BUILD/linux" -j "$JOBS" || exit 1

if [ -z "${SKIP_NATIVE:-}" ]; then
  step "native tests"
  ctest --test-dir "$BUILD/linux" --output-on-failure -j "$JOBS" || failures+=("native tests")
fi

if [ -z "${SKIP_WINDOWS:-}" ]; then
  step "windows build"
  if cmake -S . -B "$BUILD/win" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake \
       -DCMAKE_BUILD_TYPE=Release -DOSTREL_RELEASE_PUBKEY="$PUB" -DOSTREL_TEST_KEYS="$keys" >/dev/null &&
     cmake --build "$BUILD/win" -j "$JOBS"; then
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

echo
if [ ${#failures[@]} -gt 0 ]; then
  echo "FAILED: ${failures[*]}"
  exit 1
fi
echo "all test suites passed"
