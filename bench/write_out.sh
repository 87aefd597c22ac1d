#!/usr/bin/env bash
# Times what writing the pictures out to the disk costs a complete run: the program runs under
# strace, which times each fsync call it makes (-T), and the seconds of those calls are added
# up per run. The pictures are written out before they take their names, and the directory
# after; strace reports both, the directory's with its own descriptor.
#
# Each run is answered "W H", writes standard output to /dev/null and runs in a fresh
# directory made under DIRECTORY, whose file system is named in the report (tmpfs writes
# nothing out; a disk's file system does). The runs are one after the other; strace stops the
# program only at the calls it traces, so the rest of the run goes at its own speed.
#
#   bash bench/write_out.sh [--runs N] [--size WxH] [--in DIRECTORY] [EXECUTABLE]
#
#   --runs N         runs (5)
#   --size WxH       the maze, N for N x N (8001)
#   --in DIRECTORY   where the runs' directories are made (the system's temporary directory)
#   EXECUTABLE       the program (build/release/laby, built with the release preset)
set -euo pipefail
cd "$(dirname "$0")/.."

runs=5
size=8001
parent=${TMPDIR:-/tmp}
exe=""
while (($#)); do
  case $1 in
    --runs) runs=${2:?}; shift 2 ;;
    --size) size=${2:?}; shift 2 ;;
    --in) parent=${2:?}; shift 2 ;;
    -*) sed -n '/^#   bash bench/,/^#   EXECUTABLE/p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
    *) exe=$(realpath "$1"); shift ;;
  esac
done
if [[ -z $exe ]]; then
  cmake --preset release >/dev/null
  cmake --build --preset release >/dev/null
  exe=$PWD/build/release/laby
fi
for tool in strace python3; do
  command -v "$tool" >/dev/null ||
    { echo "bench/write_out.sh needs strace and python3: apt-get install strace python3" >&2; exit 1; }
done

width=${size%x*}
height=${size#*x}
work=$(mktemp -d -p "$parent")
trap 'rm -rf "$work"' EXIT
echo "$width x $height, $runs runs in $work ($(df --output=fstype "$work" | tail -n 1)), $exe"
for ((i = 0; i < runs; i++)); do
  rm -rf "$work/run"
  mkdir "$work/run"
  start=$EPOCHREALTIME
  (cd "$work/run" && printf '%s %s\n' "$width" "$height" |
    strace -f -qq -T -e trace=fsync -o "$work/trace.$i" "$exe" >/dev/null)
  end=$EPOCHREALTIME
  awk -v a="${start/,/.}" -v b="${end/,/.}" 'BEGIN { printf "%.6f\n", b - a }' >"$work/wall.$i"
done
python3 - "$work" "$runs" <<'EOF'
import re, statistics, sys

work, runs = sys.argv[1], int(sys.argv[2])
fsync, wall, calls = [], [], set()
for i in range(runs):
    times = [float(t) for t in re.findall(r"fsync\(.*\) += \d+ <([\d.]+)>", open(f"{work}/trace.{i}").read())]
    calls.add(len(times))
    fsync.append(sum(times))
    wall.append(float(open(f"{work}/wall.{i}").read()))

def show(values):
    values = sorted(values)
    return f"{statistics.median(values):.3f} ({values[0]:.3f}-{values[-1]:.3f})"

print(f"fsync calls per run: {' '.join(map(str, sorted(calls)))}")
print(f"seconds in fsync per run, median (min-max): {show(fsync)}")
print(f"whole run under strace, seconds:            {show(wall)}")
print(f"fsync / whole run, per run:                 {show([f / w for f, w in zip(fsync, wall)])}")
EOF
