#!/usr/bin/env bash
# Builds laby and runs every test suite: the unit and end-to-end tests on an optimised build
# and again under AddressSanitizer and UndefinedBehaviorSanitizer, the fuzzer for a bounded
# time, and the Windows executable under wine. Installs the Debian packages the tests need
# when they are missing and this runs as root; otherwise names them and stops.
set -euo pipefail
cd "$(dirname "$0")/.."

FUZZ_SECONDS=${LABY_FUZZ_SECONDS:-60}

packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev python3 python3-pil
          faketime tmux valgrind util-linux)
windows_packages=(g++-mingw-w64-x86-64-posix wine wine64)

missing_from() {
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      echo "$package"
  done
}

apt_updated=no
install() {
  if [[ $apt_updated == no ]]; then
    apt-get update -qq
    apt_updated=yes
  fi
  echo "Installing $*"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@" >/dev/null
}

mapfile -t missing < <(missing_from "${packages[@]}")
if ((${#missing[@]} > 0)); then
  if [[ $(id -u) -eq 0 ]]; then
    install "${missing[@]}"
  else
    echo "The tests need these Debian packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
fi

step() { printf '\n== %s\n' "$*"; }

step "Optimised build, unit and end-to-end tests"
cmake --preset ci
cmake --build --preset ci
ctest --preset ci

step "AddressSanitizer and UndefinedBehaviorSanitizer, unit and end-to-end tests"
cmake --preset sanitize
cmake --build --preset sanitize
ctest --preset sanitize

step "Fuzzing the run's input for ${FUZZ_SECONDS} s"
cmake --preset fuzz
cmake --build --preset fuzz
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp tests/fuzz/corpus/* "$corpus"
./build/fuzz/tests/fuzz/laby_fuzz -max_total_time="$FUZZ_SECONDS" -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 "$corpus" 2>&1 | tail -n 12
echo "fuzzing: no crash, leak, sanitizer report or hang"

step "Windows executable under wine"
mapfile -t windows_missing < <(missing_from "${windows_packages[@]}")
if ((${#windows_missing[@]} > 0)) && [[ $(id -u) -eq 0 ]]; then
  install "${windows_missing[@]}" || echo "Could not install ${windows_missing[*]}"
fi
if command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null; then
  cmake --preset windows
  cmake --build --preset windows
  # A wine prefix of this run's own, made once; its first start takes a while.
  rm -rf build/windows/wineprefix
  WINEDEBUG=-all WINEPREFIX=$PWD/build/windows/wineprefix wineboot --init >/dev/null 2>&1
  ctest --preset windows
else
  echo "SKIPPED: the Windows tests need mingw-w64 and wine" \
    "(apt-get install ${windows_packages[*]}); they were not run."
fi
