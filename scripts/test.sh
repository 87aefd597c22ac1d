#!/usr/bin/env bash
# Builds laby and runs every test suite: the unit and end-to-end tests on an optimised build
# and again under AddressSanitizer and UndefinedBehaviorSanitizer, the fuzzer for a bounded
# time, the Debian package unpacked and run, the Windows executable under wine (and its zip),
# and the ARM build under qemu-user. Installs the Debian packages the tests need when they are
# missing and this runs as root; otherwise names them and stops. Under CI (CI=true) every
# suite is required: one whose tools cannot be had fails the run instead of being skipped.
set -euo pipefail
cd "$(dirname "$0")/.."

FUZZ_SECONDS=${LABY_FUZZ_SECONDS:-60}

packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev python3 python3-pil
          faketime tmux valgrind util-linux strace dpkg-dev file)
windows_packages=(g++-mingw-w64-x86-64-posix wine wine64)
aarch64_packages=(g++-aarch64-linux-gnu qemu-user)
in_ci=no
[[ ${CI:-} == true ]] && in_ci=yes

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

# Installs what an optional suite needs where it can. True when all of it is there; under CI
# a suite that cannot have its tools fails the run.
suite_tools() {
  local what=$1
  shift
  local wanted
  mapfile -t wanted < <(missing_from "$@")
  if ((${#wanted[@]} > 0)) && [[ $(id -u) -eq 0 ]]; then
    install "${wanted[@]}" || echo "Could not install ${wanted[*]}"
    mapfile -t wanted < <(missing_from "$@")
  fi
  ((${#wanted[@]} == 0)) && return 0
  if [[ $in_ci == yes ]]; then
    echo "FAILED: $what needs ${wanted[*]}, which could not be installed" >&2
    exit 1
  fi
  echo "SKIPPED: $what needs ${wanted[*]} (apt-get install ${wanted[*]}); not run."
  return 1
}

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

step "Debian package, unpacked and run"
cmake --preset release
cmake --build --preset release
rm -f build/release/laby_*.deb
cpack --preset deb
unpacked=$(mktemp -d)
trap 'rm -rf "$corpus" "$unpacked"' EXIT
dpkg-deb -x build/release/laby_*.deb "$unpacked"
LABY_EXE=$unpacked/usr/bin/laby /usr/bin/python3 -m unittest discover -v -s tests/e2e \
  -p test_pinned_outputs.py

step "Windows executable under wine, and its zip"
if suite_tools "The Windows suite" "${windows_packages[@]}"; then
  cmake --preset windows
  cmake --build --preset windows
  # A wine prefix of this run's own, made once; its first start takes a while. Its server is
  # kept running for the whole suite: one started by a test under faketime would have a
  # frozen clock, and its time-outs would never expire.
  export WINEDEBUG=-all WINEPREFIX=$PWD/build/windows/wineprefix
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wineserver -p
  wineboot --init >/dev/null 2>&1
  ctest --preset windows || { wineserver -k; exit 1; }
  wineserver -k
  unset WINEDEBUG WINEPREFIX
  rm -f build/windows/laby-*.zip
  cpack --preset windows-zip
  /usr/bin/python3 - build/windows/laby-*.zip <<'PYTHON'
import sys, zipfile
names = [n.rsplit("/", 1)[-1] for n in zipfile.ZipFile(sys.argv[1]).namelist()]
assert "laby.exe" in names and "README.md" in names, names
print(f"{sys.argv[1]}: {', '.join(sorted(n for n in names if n))}")
PYTHON
fi

step "ARM build under qemu-user"
if suite_tools "The ARM suite" "${aarch64_packages[@]}"; then
  cmake --preset aarch64
  cmake --build --preset aarch64
  ctest --preset aarch64
fi
