#!/usr/bin/env bash
# Builds laby and runs every test suite: the unit and end-to-end tests on an optimised build
# and again under AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzzer for a
# bounded time. Installs the Debian packages the tests need when they are missing and this
# runs as root; otherwise names them and stops.
set -euo pipefail
cd "$(dirname "$0")/.."

FUZZ_SECONDS=${LABY_FUZZ_SECONDS:-60}

packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev python3 python3-pil
          faketime tmux valgrind util-linux)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if ((${#missing[@]} > 0)); then
  if [[ $(id -u) -eq 0 ]]; then
    echo "Installing ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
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
ASAN_OPTIONS=detect_leaks=1 ./build/fuzz/tests/fuzz/laby_fuzz -max_total_time="$FUZZ_SECONDS" \
  -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$corpus" 2>&1 | tail -n 15
echo "fuzzing: no crash, leak, sanitizer report or hang"
