#!/usr/bin/env bash
# Builds laby and runs every test suite: the unit and end-to-end tests on an optimised build
# and again under AddressSanitizer and UndefinedBehaviorSanitizer, the fuzzer for a bounded
# time, the benchmarks built (not timed), the Debian package checked by lintian, unpacked and
# run, the Windows executable under wine (and its zip), and the ARM build under qemu-user.
#
# Every suite runs, even after one has failed, and the run ends with one line per suite:
# passed, failed, or skipped and why. Any failed suite makes the whole command fail.
#
# Debian packages: the ones every run needs are installed when missing and this runs as root;
# otherwise the run stops naming them and the command that installs them. A suite's own
# packages (the benchmarks', wine's, the ARM tools) are installed the same way; when they
# cannot be, the suite is skipped, saying which packages and how to install them. Under CI
# (CI=true) every suite is required: its packages are installed (as root, or through a
# password-less sudo) or the run fails naming them.
set -euo pipefail
cd "$(dirname "$0")/.."

FUZZ_SECONDS=${LABY_FUZZ_SECONDS:-60}

packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev python3 python3-pil
          faketime tmux valgrind util-linux strace dpkg-dev file lintian libomp-14-dev)
bench_packages=(libbenchmark-dev)
windows_packages=(g++-mingw-w64-x86-64-posix wine wine64)
aarch64_packages=(g++-aarch64-linux-gnu qemu-user)
# Thread counts generation is checked on: the maze must not depend on them.
thread_counts=(1 2 3 4 8 "$(nproc)")
in_ci=no
[[ ${CI:-} == true ]] && in_ci=yes

# What a suite leaves for the summary (a skip's reason) and whether apt-get update has run:
# files, because each suite runs in a subshell of its own.
state=$(mktemp -d)
touch "$state/started"
# tmux, which the terminal tests drive, leaves its servers' sockets behind, and the directory
# that holds them (a directory of our own would make the sockets' paths too long). At the end,
# the tests' sockets made during this run that no server listens on are removed, and the
# directory too when this run made it and nothing else is in it.
tmux_sockets=${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)
tmux_sockets_made=yes
[[ -e $tmux_sockets ]] && tmux_sockets_made=no
cleanup() {
  local socket
  if [[ -d $tmux_sockets ]]; then
    while IFS= read -r -d '' socket; do
      tmux -S "$socket" list-sessions >/dev/null 2>&1 || rm -f "$socket"
    done < <(find "$tmux_sockets" -maxdepth 1 -type s -name 'laby-test-*' \
      -newer "$state/started" -print0)
  fi
  if [[ $tmux_sockets_made == yes ]]; then rmdir "$tmux_sockets" 2>/dev/null || true; fi
  # libfaketime keeps a semaphore and a shared memory object named for the process it is
  # loaded in, and removes them only when that process exits normally: a run a test ends by a
  # signal leaves both (the tests preload the library rather than run the faketime command,
  # which would refuse to start on them). Those made during this run whose process is gone are
  # removed.
  local entry pid
  while IFS= read -r -d '' entry; do
    pid=${entry##*_}
    kill -0 "$pid" 2>/dev/null || rm -f "$entry"
  done < <(find /dev/shm -maxdepth 1 \( -name 'faketime_shm_*' -o -name 'sem.faketime_sem_*' \) \
    -newer "$state/started" -print0 2>/dev/null)
  rm -rf "$state"
}
trap cleanup EXIT

missing_from() {
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      echo "$package"
  done
}

# Installs the packages given, as root or through a password-less sudo; says why not and
# answers false when it cannot.
install_packages() {
  local as_root=()
  if [[ $(id -u) -ne 0 ]]; then
    if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
      as_root=(sudo -n)
    else
      echo "Cannot install $*: not root, and no sudo that runs without a password" >&2
      return 1
    fi
  fi
  if [[ ! -e $state/apt-updated ]]; then
    "${as_root[@]}" apt-get update -qq || { echo "apt-get update failed" >&2; return 1; }
    touch "$state/apt-updated"
  fi
  echo "Installing $*"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@" >/dev/null ||
    { echo "apt-get install $* failed" >&2; return 1; }
}

# True when every package given is installed, after installing the missing ones where this
# run may: as root, or under CI. Otherwise sets `lacking` to what is still missing and how to
# install it.
have_packages() {
  local wanted
  mapfile -t wanted < <(missing_from "$@")
  ((${#wanted[@]} == 0)) && return 0
  if [[ $(id -u) -eq 0 || $in_ci == yes ]]; then
    install_packages "${wanted[@]}" || true
    mapfile -t wanted < <(missing_from "$@")
    ((${#wanted[@]} == 0)) && return 0
  fi
  lacking="${wanted[*]} (as root: apt-get install ${wanted[*]})"
  return 1
}

# Inside a suite: makes sure the packages given are there. Under CI a missing one fails the
# suite; elsewhere the suite stops and is reported as skipped, saying what it needs.
needs() {
  local lacking
  have_packages "$@" && return 0
  if [[ $in_ci == yes ]]; then
    echo "FAILED: this suite needs $lacking, required under CI" >&2
    echo "needs $lacking, required under CI" >"$state/failed"
    exit 1
  fi
  echo "SKIPPED: this suite needs $lacking; not run."
  echo "needs $lacking" >"$state/skipped"
  exit 0
}

summary=()
failures=0

# run_suite NAME COMMAND...: runs COMMAND in a subshell of its own with errexit on (any
# failing command fails the suite), and records a line for the summary: passed, failed with
# its status (or the reason `needs` gave), or skipped with the reason `needs` gave. What a
# suite sets, exports or traps stays in its subshell; an EXIT trap that cleans up ends in
# `|| true`, or its own failure would fail the suite. A new suite is a function that starts
# with `needs PACKAGE...` for what it needs beyond the common packages, and one more
# run_suite line at the end.
run_suite() {
  local name=$1
  shift
  printf '\n== %s\n' "$name"
  rm -f "$state/skipped" "$state/failed"
  local started=$SECONDS status
  set +e
  (
    set -e
    "$@"
  )
  status=$?
  set -e
  local took="$((SECONDS - started)) s"
  if ((status != 0)); then
    local why="status $status"
    [[ -e $state/failed ]] && why=$(cat "$state/failed")
    summary+=("$(printf '%-8s %s: %s (%s)' FAILED "$name" "$why" "$took")")
    failures=$((failures + 1))
  elif [[ -e $state/skipped ]]; then
    summary+=("$(printf '%-8s %s: %s' skipped "$name" "$(cat "$state/skipped")")")
  else
    summary+=("$(printf '%-8s %s (%s)' passed "$name" "$took")")
  fi
}

print_summary() {
  printf '\n== Summary\n'
  printf '%s\n' "${summary[@]}"
  local skipped
  skipped=$(printf '%s\n' "${summary[@]}" | grep -c '^skipped' || true)
  printf 'Suites: %d passed, %d failed, %d skipped\n' \
    "$((${#summary[@]} - failures - skipped))" "$failures" "$skipped"
}

optimised_suite() {
  cmake --preset ci
  cmake --build --preset ci
  ctest --preset ci
}

sanitized_suite() {
  cmake --preset sanitize
  cmake --build --preset sanitize
  ctest --preset sanitize
}

# The whole fuzzer log stays in build/fuzz/fuzz.log; a failure prints all of it, since the
# report of a crash, a leak or a sanitizer finding can be long.
fuzz_suite() {
  cmake --preset fuzz
  cmake --build --preset fuzz
  local log=build/fuzz/fuzz.log
  corpus=$(mktemp -d)
  trap 'rm -rf "$corpus" || true' EXIT
  cp tests/fuzz/corpus/* "$corpus"
  if ! ./build/fuzz/tests/fuzz/laby_fuzz -max_total_time="$FUZZ_SECONDS" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 "$corpus" >"$log" 2>&1; then
    cat "$log"
    echo "fuzzing failed: the whole log is above and in $log" >&2
    exit 1
  fi
  tail -n 12 "$log"
  echo "fuzzing: no crash, leak, sanitizer report or hang (whole log in $log)"
}

# The pinned outputs on every thread count: the optimised build, run under OMP_NUM_THREADS.
threads_suite() {
  cmake --preset ci
  cmake --build --preset ci
  local threads
  for threads in "${thread_counts[@]}"; do
    echo "OMP_NUM_THREADS=$threads"
    OMP_NUM_THREADS=$threads LABY_EXE=build/ci/laby /usr/bin/python3 -m unittest discover \
      -s tests/e2e -p test_pinned_outputs.py
  done
}

# Generation's, the solver's and the console's tests under ThreadSanitizer: clang and its
# OpenMP runtime, whose race checker (archer, named by OMP_TOOL_LIBRARIES) tells the runtime's
# own synchronisation to the sanitizer. The runtime itself is not instrumented: the sanitizer
# leaves out what happens inside it (ignore_noninstrumented_modules, which archer asks for), and
# the one suppression left covers what it still sees of it. The two reach tests that scan whole
# cycles of 2^31 and more draws are left out: under the sanitizer each takes longer than the
# whole run may.
tsan_suite() {
  cmake --preset tsan
  cmake --build --preset tsan
  local archer
  archer=$(dpkg -L libomp-14-dev | grep '/libarcher\.so$')
  OMP_TOOL_LIBRARIES=$archer \
    TSAN_OPTIONS="ignore_noninstrumented_modules=1 suppressions=$PWD/tests/tsan.supp halt_on_error=1 second_deadlock_stack=1" \
    ./build/tsan/tests/laby_tests \
    --gtest_filter='GenerationTest.*:LatticeTest.*:*Reach*:SolverTest.*:ConsoleTest.*:ProgressWriterTest.*:TeamBarrierTest.*:-ReachCheckTest.WholeCycle*:ReachCheckTest.BoundHolds*'
}

bench_suite() {
  needs "${bench_packages[@]}"
  cmake --preset bench
  cmake --build --preset bench
}

# lintian must find no error and no warning; its informational tags are shown, not failed on.
# Its databases (mldbm-*) are left behind in TMPDIR, which is therefore a directory of the
# suite's own, removed with it.
check_lintian() {
  local deb=$1 scratch=$2 log=build/release/lintian.txt status=0
  TMPDIR=$scratch lintian --fail-on error,warning --display-info "$deb" >"$log" 2>&1 || status=$?
  grep -v 'running with root privileges' "$log" || true
  if ((status != 0)) || grep -q '^[EW]: ' "$log"; then
    echo "lintian: errors or warnings above (lintian-explain-tags TAG explains one)" >&2
    return 1
  fi
  echo "lintian: no error, no warning"
}

# The package holds the program where the games section wants it, its manual page and the
# documents Debian requires, and the manual page shows the dialogue line for line.
check_package_contents() {
  local unpacked=$1 run=$2
  local file
  for file in usr/games/laby usr/share/man/man6/laby.6.gz usr/share/doc/laby/copyright \
    usr/share/doc/laby/changelog.gz; do
    [[ -f $unpacked/$file ]] || { echo "The package has no /$file" >&2; return 1; }
  done
  mkdir "$run"
  (cd "$run" && printf '3 3\n' | "$unpacked/usr/games/laby" >out)
  /usr/bin/python3 - "$run/out" "$unpacked/usr/share/man/man6/laby.6.gz" <<'PYTHON'
import gzip, re, sys
lines = open(sys.argv[1], encoding="ascii").read().split("\n")
# The progress lines end in a carriage return and are written over: the dialogue is the rest.
dialogue = [re.sub(r"^.*\r", "", line).rstrip(" ") for line in lines if line]
page = gzip.open(sys.argv[2], "rt", encoding="ascii").read().split("\n")
absent = [line for line in dialogue if line not in page]
assert not absent, f"laby.6 lacks these lines of a run: {absent}"
print(f"laby.6 shows the {len(dialogue)} lines of a complete run")
PYTHON
}

deb_suite() {
  cmake --preset release
  cmake --build --preset release
  rm -f build/release/laby_*.deb
  cpack --preset deb
  local deb
  deb=$(echo build/release/laby_*.deb)
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch" || true' EXIT
  check_lintian "$deb" "$scratch"
  dpkg-deb -c "$deb"
  local unpacked=$scratch/unpacked
  dpkg-deb -x "$deb" "$unpacked"
  check_package_contents "$unpacked" "$scratch/run"
  LABY_EXE=$unpacked/usr/games/laby /usr/bin/python3 -m unittest discover -v -s tests/e2e \
    -p test_pinned_outputs.py
}

windows_suite() {
  needs "${windows_packages[@]}"
  cmake --preset windows
  cmake --build --preset windows
  # A wine prefix of this run's own, made once; its first start takes a while. Its server is
  # kept running for the whole suite: one started by a test under faketime would have a
  # frozen clock, and its time-outs would never expire. Wine keeps the server's socket and
  # lock in a directory of TMPDIR that outlives the server, so the suite, wine and the tests
  # share a TMPDIR of their own, removed once the server has stopped.
  local scratch
  scratch=$(mktemp -d)
  export WINEDEBUG=-all WINEPREFIX=$PWD/build/windows/wineprefix TMPDIR=$scratch
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wineserver -p
  trap 'wineserver -k || true; wineserver -w || true; rm -rf "$TMPDIR" || true' EXIT
  wineboot --init >/dev/null 2>&1
  ctest --preset windows
  # The pinned outputs again on the other thread counts of the Linux suite (the suites above
  # ran on every core).
  local threads
  for threads in "${thread_counts[@]}"; do
    [[ $threads == "$(nproc)" ]] && continue
    OMP_NUM_THREADS=$threads ctest --preset windows -R pinned
  done
  rm -f build/windows/laby-*.zip
  cpack --preset windows-zip
  # The zip holds the program, a README of its own for Windows users and the licence, as
  # Windows text files; the README shows both prompts as the program writes them.
  /usr/bin/python3 - build/windows/laby-*.zip <<'PYTHON'
import sys, zipfile
archive = zipfile.ZipFile(sys.argv[1])
files = {n.rsplit("/", 1)[-1]: n for n in archive.namelist() if not n.endswith("/")}
assert sorted(files) == ["LICENSE.txt", "README.txt", "laby.exe"], sorted(files)
for name in "LICENSE.txt", "README.txt":
    text = archive.read(files[name])
    assert text.count(b"\n") == text.count(b"\r\n") > 0, f"{name} has not CRLF line ends"
readme = archive.read(files["README.txt"]).decode("ascii").split("\r\n")
for prompt in ("Entrez la largeur X voulue (nombre impair (au moins 3))",
               "Entrez la hauteur Y voulue (nombre impair (au moins 3))"):
    assert "  " + prompt in readme, f"README.txt lacks the prompt {prompt!r}"
print(f"{sys.argv[1]}: {', '.join(sorted(files))}")
PYTHON
}

aarch64_suite() {
  needs "${aarch64_packages[@]}"
  cmake --preset aarch64
  cmake --build --preset aarch64
  ctest --preset aarch64
  # The pinned outputs again on the other thread counts of the Linux suite (the suites above
  # ran on every core).
  local threads
  for threads in "${thread_counts[@]}"; do
    [[ $threads == "$(nproc)" ]] && continue
    OMP_NUM_THREADS=$threads ctest --preset aarch64 -R pinned
  done
}

lacking=
if ! have_packages "${packages[@]}"; then
  echo "The tests need the Debian packages $lacking" >&2
  exit 1
fi

run_suite "Optimised build, unit and end-to-end tests" optimised_suite
run_suite "AddressSanitizer and UndefinedBehaviorSanitizer, unit and end-to-end tests" \
  sanitized_suite
run_suite "Pinned outputs on ${thread_counts[*]} threads" threads_suite
run_suite "ThreadSanitizer, generation's, the lattice's, the reach check's, the solver's and the console's tests" \
  tsan_suite
run_suite "Fuzzing the run's input for ${FUZZ_SECONDS} s" fuzz_suite
run_suite "Benchmarks built (not timed)" bench_suite
run_suite "Debian package checked by lintian, unpacked and run" deb_suite
run_suite "Windows executable under wine, and its zip" windows_suite
run_suite "ARM build under qemu-user" aarch64_suite

print_summary
((failures == 0))
