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
  # the Linux window (GTK 3 + WebKitGTK 4.1) and its WebDriver for the window tests
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver python3 fonts-dejavu-core fonts-ipafont-gothic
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
  # Packaged services (nginx) must not start: tests and the demo run their own instances. Debian's
  # policy hook answers "not allowed" to every start request made during this install.
  policy=/usr/sbin/policy-rc.d
  own_policy=
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
    $SUDO chmod 755 "$policy"
    own_policy=1
    trap '[ -n "$own_policy" ] && $SUDO rm -f "$policy"' EXIT
  fi
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  if command -v systemctl >/dev/null 2>&1; then $SUDO systemctl disable --now nginx >/dev/null 2>&1 || true; fi
fi
