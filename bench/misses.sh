#!/usr/bin/env bash
# Counts what generation costs an attempt, in instructions and in misses of a simulated cache,
# on one thread and on several: the machine's own counters are not always there (a virtual
# machine may give perf none), a simulator's always are.
#
# Each count comes from one complete run of the release program under valgrind's callgrind,
# answered "W H" with its clock frozen at 2026-01-01 00:00:00 UTC, so the maze is the one
# bench/run.sh and the benchmarks make; the attempts divided by are laby_attempts' for that size.
# Generation is what the run's first thread does inside Maze::generate, and everything the
# other threads do but the solver's and the pictures' parallel steps (pruneDeadEnds,
# encodeOnThreads): the team's share of generation and the progress lines' own thread.
#
# The simulator has one first-level data cache and one last-level cache for the whole process,
# as large as one core's first level and the machine's shared L3 (lscpu); valgrind runs the
# threads one at a time on them. So the counts tell the work and the memory traffic an attempt
# takes, not the lines that move from core to core; OMP_WAIT_POLICY=PASSIVE keeps the OpenMP
# runtime's idle threads from spinning into the counts. A run takes 50 to 100 times as long as
# it would natively; the runs go side by side, one core each.
#
#   bash bench/misses.sh [--baseline EXECUTABLE] [--sizes LIST] [--threads LIST] [--ll BYTES]
#
#   --baseline EXECUTABLE   a laby executable counted beside the new build
#   --sizes LIST            N for N x N or WxH, separated by commas (1001,2001)
#   --threads LIST          OMP_NUM_THREADS values, "all" for none set (1,4,all)
#   --ll BYTES              the simulated last-level cache (the L3 lscpu reports; 32 MiB if none)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# shellcheck source=bench/script_support.sh
source bench/script_support.sh
usage_last=--ll

baseline=""
sizes="1001,2001"
threads="1,4,all"
ll=""
while (($# > 0)); do
  case $1 in
    --baseline) baseline=${2:?}; shift 2 ;;
    --sizes) sizes=${2:?}; shift 2 ;;
    --threads) threads=${2:?}; shift 2 ;;
    --ll) ll=${2:?}; shift 2 ;;
    *) usage ;;
  esac
done
read_lists "$sizes" "$threads" || usage
[[ -z $baseline || -x $baseline ]] || { echo "bench/misses.sh: $baseline is not an executable" >&2; exit 2; }

if ! command -v valgrind >/dev/null || ! command -v callgrind_annotate >/dev/null ||
  [[ -z $faketime_library ]] || ! command -v python3 >/dev/null; then
  echo "bench/misses.sh needs valgrind, libfaketime and python3: apt-get install valgrind faketime python3" >&2
  exit 1
fi

# The first level as one core has it; the last as the machine shares it.
l1_bytes=$(getconf LEVEL1_DCACHE_SIZE 2>/dev/null || echo 0)
l1_ways=$(getconf LEVEL1_DCACHE_ASSOC 2>/dev/null || echo 0)
((l1_bytes > 0 && l1_ways > 0)) || { l1_bytes=49152; l1_ways=12; }
if [[ -z $ll ]]; then
  ll=$(lscpu -B -C=NAME,ONE-SIZE 2>/dev/null | awk '$1 == "L3" { print $2 }')
  [[ $ll =~ ^[0-9]+$ ]] || ll=$((32 << 20))
fi

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

builds=("new=$root/build/release/laby")
[[ -n $baseline ]] && builds+=("baseline=$(realpath "$baseline")")

declare -A attempts
while read -r name count; do attempts[$name]=$count; done \
  < <(./build/bench/bench/laby_attempts "${size_list[@]}")

# One run under callgrind, its thread files in a directory of its own.
count_run() {
  local dir=$1 exe=$2 size=$3 count=$4
  mkdir -p "$dir"
  local width=${size%x*} height=${size#*x}
  (
    cd "$dir"
    [[ $count != all ]] && export OMP_NUM_THREADS=$count
    printf '%s\n%s\n' "$width" "$height" |
      OMP_WAIT_POLICY=PASSIVE TZ=UTC LD_PRELOAD="$faketime_library" \
        FAKETIME="$CLOCK" DONT_FAKE_MONOTONIC=1 \
        valgrind --tool=callgrind --cache-sim=yes --separate-threads=yes \
        --D1="$l1_bytes,$l1_ways,64" --LL="$ll,16,64" --callgrind-out-file=counts \
        "$exe" >stdout.txt 2>valgrind.txt
  ) || { echo "bench/misses.sh: $exe failed on $size; see $dir" >&2; return 1; }
}

jobs=$(nproc)
runs=()
for entry in "${builds[@]}"; do
  for size in "${size_list[@]}"; do
    [[ $size == *x* ]] || size=${size}x$size
    for count in "${thread_list[@]}"; do
      while (($(jobs -rp | wc -l) >= jobs)); do wait -n; done
      dir="$work/${entry%%=*}-$size-$count"
      count_run "$dir" "${entry#*=}" "$size" "$count" &
      runs+=("${entry%%=*} $size $count ${attempts[$size]} $dir")
    done
  done
done
failed=0
for pid in $(jobs -rp); do wait "$pid" || failed=1; done
wait || failed=1
((failed == 0)) || exit 1

printf 'Simulated caches: first level %d bytes, %d-way; last level %d bytes, 16-way; 64-byte lines\n' \
  "$l1_bytes" "$l1_ways" "$ll"
printf '%s\n' "${runs[@]}" | python3 -c '
import glob, re, subprocess, sys

# What a thread other than the first does outside generation: parallel steps of the solver
# and the pictures, which are never nested in one another. A step renamed in the program must
# be renamed here too, or its counts go to generation.
NOT_GENERATION = re.compile(r"pruneDeadEnds|encodeOnThreads|Maze::solve|Maze::save")
GENERATE = re.compile(r"laby::Maze::generate\(laby::Console&\)")

def costs(path):
    """The events, the program total and each function inclusive, of one thread file."""
    out = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", path],
                         capture_output=True, text=True, check=True).stdout
    events, total, functions = None, None, []
    for line in out.splitlines():
        if line.startswith("Events recorded:"):
            events = line.split(":", 1)[1].split()
        fields = re.sub(r"\(\s*[0-9.]+%\)", "", line).split()
        if events is None or len(fields) <= len(events):
            continue
        values = fields[:len(events)]
        if not all(re.fullmatch(r"[0-9,]+|\.", v) for v in values):
            continue
        numbers = dict(zip(events, (int(v.replace(",", "")) if v != "." else 0 for v in values)))
        name = " ".join(fields[len(events):])
        if name == "PROGRAM TOTALS":
            total = numbers
        else:
            functions.append((name, numbers))
    return events, total, functions

print("%-9s %-11s %7s %13s %14s %14s %14s" % ("build", "size", "threads", "attempts",
      "instr/attempt", "L1 miss/att.", "LL miss/att."))
for line in sys.stdin:
    build, size, threads, attempts, directory = line.split()
    summed = {}
    for path in sorted(glob.glob(directory + "/counts-*")):
        events, total, functions = costs(path)
        if path.endswith("-01"):
            part = next(n for f, n in functions if GENERATE.search(f))
        else:
            part = dict(total)
            for f, n in functions:
                if "_omp_fn" in f and NOT_GENERATION.search(f):
                    for e in events:
                        part[e] -= n[e]
        for e in events:
            summed[e] = summed.get(e, 0) + part[e]
    a = int(attempts)
    print("%-9s %-11s %7s %13d %14.1f %14.3f %14.3f" % (build, size, threads, a,
          summed["Ir"] / a, (summed["D1mr"] + summed["D1mw"]) / a,
          (summed["DLmr"] + summed["DLmw"]) / a))
'
