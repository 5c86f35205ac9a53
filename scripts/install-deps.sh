#!/usr/bin/env bash
# Installs every Debian package the builds, tests and demo need. Safe to run again:
# it only calls apt-get when something is missing.
set -euo pipefail

PKGS=(
  # native build
  build-essential cmake ninja-build pkg-config
  libcurl4-openssl-dev libgcrypt20-dev zlib1g-dev rapidjson-dev librapidxml-dev
  googletest libgtest-dev
  # windows build and its runtime
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
  libz-mingw-w64-dev libgcrypt-mingw-w64-dev libgpg-error-mingw-w64-dev
  wine wine64
  # test and demo services and tools
  nginx-light curl openssl xvfb xdotool procps
  # generates the HTML character reference table at build time
  python3
  # fuzzing, sanitizers, torture and benchmarks
  clang libclang-rt-14-dev jq linux-perf valgrind heaptrack time
  # adapter names for the machine profile on Linux
  pci.ids
)

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  # a packaged nginx would start a system instance; tests run their own
  if command -v systemctl >/dev/null 2>&1; then $SUDO systemctl disable --now nginx >/dev/null 2>&1 || true; fi
  $SUDO pkill -x -f 'nginx: master process /usr/sbin/nginx -g daemon on; master_process on;' >/dev/null 2>&1 || true
fi
