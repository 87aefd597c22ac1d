#!/usr/bin/env bash
# Builds the benchmarks and the release program, runs the Google Benchmark suite and the phase
# timer, then times complete runs of the program.
#
# A complete run is answered "W H" on standard input and writes standard output to a file. Its
# clock is frozen by libfaketime, preloaded into laby alone, so that every run makes the same
# maze, but the timing is done outside the frozen clock: GNU time runs laby through env, which
# preloads the library, and the real time is read
# by this script around GNU time (bash's EPOCHREALTIME, microseconds; GNU time's own %e has
# 10 ms steps). GNU time gives the peak memory (max RSS). DONT_FAKE_MONOTONIC=1 leaves the
# monotonic clock alone, so the console's 50 ms flush on a terminal runs as it does for a user.
#
# With a baseline (a commit, built with the release preset in a temporary worktree, or a laby
# executable), each run of the new build is paired with one of the baseline, the order
# alternating from pair to pair (new then baseline, baseline then new, ...), and the ratios are
# those of the pairs: on a shared machine whose speed drifts by 20 % and more, a ratio measured
# side by side holds where two absolute times do not. Every run's status, nosol.bmp, sol.bmp
# and standard output must be the same as the first run's of that size, whatever the build or
# the thread count (a refused size leaves no picture: that is compared too); the script stops
# at the first that differs.
#
#   bash bench/run.sh [--baseline COMMIT|EXECUTABLE] [--runs N] [--sizes LIST] [--threads LIST]
#                     [--busy] [--rest SECONDS] [--filter REGEX] [--wine]
#                     [all|bench|phases|program]
#
#   --runs N         runs (pairs, with a baseline) of each size and thread count (3)
#   --sizes LIST     sizes of the complete runs and of the phase timer, N for N x N or WxH,
#                    separated by commas or spaces (2001,4001,8001)
#   --threads LIST   OMP_NUM_THREADS values for the new build (and the baseline beside it),
#                    "all" for no OMP_NUM_THREADS, every core (all)
#   --busy           runs everything a second time with one core kept busy by another process
#                    and reports the ratio to the quiet runs
#   --rest SECONDS   waits that long before each complete run, so that a run meets memory
#                    as a first run after a pause does: a virtual machine's system may hand
#                    freed memory back to its host, whose pages are slow to touch again (0)
#   --filter REGEX   only the Google Benchmark benchmarks that match
#   --wine           also times the Windows program under wine, 401 x 401 on a pty
#   all       the Google Benchmark suite, the phase timer, then the complete runs (the default)
#   bench     only the Google Benchmark suite, with generation's ratios to its floors
#   phases    only the phase timer (build/bench/bench/laby_phases)
#   program   only the complete runs
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# shellcheck source=bench/script_support.sh
source bench/script_support.sh
usage_last=program

baseline=""
runs=3
sizes="2001,4001,8001"
threads="all"
busy=0
rest=0
filter=""
wine_too=0
what=all
while (($# > 0)); do
  case $1 in
    --baseline) baseline=${2:?}; shift 2 ;;
    --runs) runs=${2:?}; shift 2 ;;
    --sizes) sizes=${2:?}; shift 2 ;;
    --threads) threads=${2:?}; shift 2 ;;
    --busy) busy=1; shift ;;
    --rest) rest=${2:?}; shift 2 ;;
    --filter) filter=${2:?}; shift 2 ;;
    --wine) wine_too=1; shift ;;
    all | bench | phases | program) what=$1; shift ;;
    *) usage ;;
  esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || usage
[[ $rest =~ ^[0-9]+$ ]] || usage
read_lists "$sizes" "$threads" || usage
if [[ ! -x /usr/bin/time || -z $faketime_library ]] || ! command -v python3 >/dev/null; then
  echo "bench/run.sh needs GNU time, libfaketime and python3: apt-get install time faketime python3" >&2
  exit 1
fi

work=$(mktemp -d)
busy_pid=""
stop_busy() {
  if [[ -n $busy_pid ]]; then
    kill "$busy_pid" 2>/dev/null || true
    wait "$busy_pid" 2>/dev/null || true
    busy_pid=""
  fi
}
cleanup() {
  stop_busy
  if [[ -d $work/baseline-tree ]]; then git -C "$root" worktree remove --force "$work/baseline-tree"; fi
  rm -rf "$work"
}
trap cleanup EXIT

# One process keeping one core busy, for the runs of the busy mode.
start_busy() {
  sh -c 'while :; do :; done' &
  busy_pid=$!
}

modes=(quiet)
((busy)) && modes+=(busy)

if [[ $what == all || $what == bench || $what == phases ]]; then
  cmake --preset bench >/dev/null
  cmake --build --preset bench
fi

if [[ $what == all || $what == bench ]]; then
  for mode in "${modes[@]}"; do
    [[ $mode == busy ]] && start_busy
    printf '\nGoogle Benchmark suite (%s)\n' "$mode"
    ./build/bench/bench/laby_bench ${filter:+--benchmark_filter="$filter"} \
      --benchmark_out="$work/bench-$mode.json" --benchmark_out_format=json
    stop_busy
    python3 - "$work/bench-$mode.json" <<'EOF'
import json, re, sys

# Generation per floor: the time of the same attempts, generation's over each floor's.
found = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") == "aggregate":
        continue
    m = re.match(r"BM_(Floor|FloorThreads|Generate)/([^/]+)(?:/threads:(\d+))?/real_time$", b["name"])
    if m:
        found[(m[1], m[2], int(m[3] or 1))] = b["real_time"], b["attempts"]
sizes = list(dict.fromkeys(s for _, s, _ in found))  # in the suite's order
print("\nGeneration per floor (wall-clock time of the same attempts):")
print(f"{'size':<11} {'attempts':>9} {'threads':>7} {'ns/attempt':>10} {'/ floor':>8} {'/ threaded floor':>17}")
for size in sizes:
    floor = found.get(("Floor", size, 1))
    threaded = [(t, v) for (k, s, t), v in found.items() if k == "FloorThreads" and s == size]
    for (kind, s, t), (time, attempts) in sorted(found.items()):
        if kind != "Generate" or s != size:
            continue
        per_floor = f"{time / floor[0]:.2f}" if floor else "-"
        per_threaded = " ".join(f"{time / v[0]:.2f} ({n} thr)" for n, v in threaded) or "-"
        print(f"{size:<11} {attempts / 1e6:>8.2f}M {t:>7} {time * 1e6 / attempts:>10.2f}"
              f" {per_floor:>8} {per_threaded:>17}")
EOF
  done
fi

if [[ $what == all || $what == phases ]]; then
  for mode in "${modes[@]}"; do
    [[ $mode == busy ]] && start_busy
    printf '\nPhases of a complete run (%s)\n' "$mode"
    ./build/bench/bench/laby_phases --threads "$(IFS=,; echo "${thread_list[*]}")" "${size_list[@]}"
    stop_busy
  done
fi

[[ $what == all || $what == program ]] || exit 0

cmake --preset release >/dev/null
cmake --build --preset release
exe=$root/build/release/laby

base_exe=""
if [[ -n $baseline ]]; then
  if [[ -x $baseline && ! -d $baseline ]]; then
    base_exe=$(realpath "$baseline")
  else
    echo "Building the baseline $baseline"
    git worktree add --detach "$work/baseline-tree" "$baseline" >/dev/null
    (cd "$work/baseline-tree" && cmake --preset release >/dev/null &&
      cmake --build --preset release >/dev/null)
    base_exe=$work/baseline-tree/build/release/laby
  fi
fi

cd "$work"
results=$work/results
: >"$results"

# One complete run of executable $2 (build $1, "new" or "base") on OMP_NUM_THREADS $3, for the
# answers in ./answers; appends its line to the results and checks its status and files against
# the first run of this size.
timed_run() {
  local build=$1 program=$2 count=$3 run=$4 mode=$5 size=$6
  local environment=(env -u OMP_NUM_THREADS)
  [[ $count != all ]] && environment=(env OMP_NUM_THREADS="$count")
  rm -f nosol.bmp sol.bmp stdout.txt timing
  ((rest == 0)) || sleep "$rest"
  local start=$EPOCHREALTIME status=0
  "${environment[@]}" TZ=UTC DONT_FAKE_MONOTONIC=1 /usr/bin/time -f '%M' -o timing \
    env LD_PRELOAD="$faketime_library" FAKETIME="$CLOCK" "$program" <answers >stdout.txt ||
    status=$?
  local end=$EPOCHREALTIME
  # A size the program refuses is timed like any other: its status and the files it leaves (none)
  # are compared along with the rest, so both builds must end the same way.
  local hashes file
  hashes=$(
    echo "status $status"
    for file in nosol.bmp sol.bmp stdout.txt; do
      if [[ -e $file ]]; then sha256sum "$file"; else echo "no $file"; fi
    done
  )
  if [[ ! -f reference ]]; then
    printf '%s\n' "$hashes" >reference
    printf '%s (%s, OMP_NUM_THREADS=%s):\n%s\n' "$size" "$build" "$count" "$hashes" >reference.label
  elif [[ $hashes != "$(cat reference)" ]]; then
    {
      echo "bench/run.sh: DIFFERENT OUTPUT: $size, $build build, OMP_NUM_THREADS=$count, run $run ($mode):"
      echo "$hashes"
      echo "against the first run of this size, $(cat reference.label)"
    } >&2
    exit 1
  fi
  printf '%s %s %s %s %s %s %s\n' "$size" "$mode" "$count" "$build" "$run" \
    "$(awk -v a="${start/,/.}" -v b="${end/,/.}" 'BEGIN { printf "%.6f", b - a }')" \
    "$(tail -n 1 timing)" >>"$results"
}

for size in "${size_list[@]}"; do
  width=${size%x*}
  height=${size#*x}
  printf '%s %s\n' "$width" "$height" >answers
  rm -f reference
  for mode in "${modes[@]}"; do
    [[ $mode == busy ]] && start_busy
    for ((i = 0; i < runs; i++)); do
      for count in "${thread_list[@]}"; do
        if [[ -z $base_exe ]] || ((i % 2 == 0)); then
          timed_run new "$exe" "$count" "$i" "$mode" "$size"
          if [[ -n $base_exe ]]; then timed_run base "$base_exe" "$count" "$i" "$mode" "$size"; fi
        else
          timed_run base "$base_exe" "$count" "$i" "$mode" "$size"
          timed_run new "$exe" "$count" "$i" "$mode" "$size"
        fi
      done
    done
    stop_busy
  done
  echo "$size: every run ended with the same status, nosol.bmp, sol.bmp and standard output"
done

python3 - "$results" "$runs" "$(nproc)" "$rest" <<'EOF'
import statistics, sys
from collections import defaultdict

path, runs, cores, rest = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
times = defaultdict(dict)   # (size, mode, threads, build) -> {run: seconds}
memory = defaultdict(int)   # (size, build) -> max KiB
order = []
for line in open(path):
    size, mode, threads, build, run, seconds, kib = line.split()
    key = (size, mode, threads, build)
    if (size, mode, threads) not in order:
        order.append((size, mode, threads))
    times[key][int(run)] = float(seconds)
    memory[size, build] = max(memory[size, build], int(kib))

def spread(values):
    values = sorted(values)
    return statistics.median(values), values[0], values[-1]

def show(values, digits=3):
    m, lo, hi = spread(values)
    return f"{m:.{digits}f} ({lo:.{digits}f}-{hi:.{digits}f})"

def positions(size):
    w, _, h = size.partition("x")
    return int(w) * int(h or w)

print(f"\nComplete runs, standard output to a file, {runs} runs each; real time in seconds,"
      " median (min-max);\nspread = (max - min) / median; ratios are per pair, median (min-max).")
if rest:
    print(f"Each run came after a rest of {rest} s.")
for size, mode, threads in order:
    label = f"all ({cores})" if threads == "all" else threads
    width, _, height = size.partition("x")
    print(f"\n{width} x {height or width}, {mode}, OMP_NUM_THREADS={label}")
    for build, name in (("new", "new"), ("base", "baseline")):
        runs_of = times.get((size, mode, threads, build))
        if not runs_of:
            continue
        m, lo, hi = spread(runs_of.values())
        print(f"  {name:<9} {show(runs_of.values())} s, spread {100 * (hi - lo) / m:.0f} %")
    new = times[size, mode, threads, "new"]
    base = times.get((size, mode, threads, "base"))
    if base:
        ratios = [base[r] / new[r] for r in new if r in base]
        print(f"  baseline/new {show(ratios, 2)}")
    one = times.get((size, mode, "1", "new"))
    if one and threads != "1":
        ratios = [one[r] / new[r] for r in new if r in one]
        print(f"  new: 1 thread / {label} threads {show(ratios, 2)}")
    if mode == "busy":
        quiet = times.get((size, "quiet", threads, "new"))
        if quiet:
            ratio = statistics.median(new.values()) / statistics.median(quiet.values())
            print(f"  new: busy / quiet (medians) {ratio:.2f}")
        quiet_base = times.get((size, "quiet", threads, "base"))
        if base and quiet_base:
            ratio = statistics.median(base.values()) / statistics.median(quiet_base.values())
            print(f"  baseline: busy / quiet (medians) {ratio:.2f}")
print("\nPeak memory (max RSS over the runs, bytes per position):")
for (size, build), kib in sorted(memory.items(), key=lambda item: (positions(item[0][0]), item[0][1] != "new")):
    print(f"  {size:<11} {'new' if build == 'new' else 'baseline':<9} {kib * 1024 / positions(size):.2f}"
          f" ({kib / 1024:.1f} MiB)")
EOF

if ((wine_too)); then
  if ! command -v wine >/dev/null || ! command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
    ! command -v script >/dev/null; then
    echo "--wine needs wine, mingw-w64 and script(1):" \
      "apt-get install wine wine64 g++-mingw-w64-x86-64-posix bsdutils" >&2
    exit 1
  fi
  windows_exe=$root/build/windows/laby.exe
  (cd "$root" && cmake --preset windows >/dev/null && cmake --build --preset windows >/dev/null)
  # A server of its own, persistent, started before anything else uses the prefix.
  export WINEDEBUG=-all WINEPREFIX=$work/wineprefix SHELL=/bin/sh
  mkdir -p "$WINEPREFIX"
  wineserver -p
  wineboot --init >/dev/null 2>&1
  printf '401 401\n' >answers
  : >wine.pty
  : >wine.file
  for ((i = 0; i < runs; i++)); do
    script -q -e -c "/usr/bin/time -f '%e' -o timing wine $windows_exe <answers" /dev/null \
      >/dev/null
    cat timing >>wine.pty
    /usr/bin/time -f '%e' -o timing wine "$windows_exe" <answers >stdout.txt
    cat timing >>wine.file
  done
  wineserver -k
  spread() { sort -g | awk '{ v[NR] = $1 } END { printf "%.2f (%.2f-%.2f)", v[int((NR + 1) / 2)], v[1], v[NR] }'; }
  printf '\nWindows build under wine, 401 x 401: to a pty %s s, to a file %s s\n' \
    "$(spread <wine.pty)" "$(spread <wine.file)"
fi
