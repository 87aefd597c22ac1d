#!/usr/bin/env bash
# Builds the benchmarks and the release program, runs the Google Benchmark suite, then times
# complete runs of the program at several sizes, with standard output to a file and to a
# terminal (a pty made by script(1)), reporting wall time and peak memory from GNU time. For
# the terminal it also times cat(1) sending the same standard output through the same kind of
# pty: what the terminal costs for those bytes whoever writes them.
#
#   bash bench/run.sh            everything
#   bash bench/run.sh program    only the complete runs
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in /usr/bin/time script; do
  if ! command -v "$tool" >/dev/null; then
    echo "bench/run.sh needs GNU time and script(1): apt-get install time bsdutils" >&2
    exit 1
  fi
done

if [[ "${1:-all}" != program ]]; then
  cmake --preset bench >/dev/null
  cmake --build --preset bench
  ./build/bench/bench/laby_bench
fi

cmake --preset release >/dev/null
cmake --build --preset release
exe=$PWD/build/release/laby
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

printf '\n%-12s %-8s %10s %14s %16s\n' size output seconds "peak MiB" "bytes/position"
for size in ${LABY_BENCH_SIZES:-1001 2001 4001 8001}; do
  for output in file terminal; do
    rm -f nosol.bmp sol.bmp
    if [[ $output == file ]]; then
      /usr/bin/time -f '%e %M' -o timing "$exe" <<<"$size $size" >stdout.txt
    else
      # script gives the program a pty for standard output; the answers still come from a pipe.
      script -q -e -c "/usr/bin/time -f '%e %M' -o timing $exe <<<'$size $size'" /dev/null \
        >/dev/null
    fi
    read -r seconds kib <timing
    awk -v s="$size" -v o="$output" -v t="$seconds" -v k="$kib" \
      'BEGIN { printf "%-12s %-8s %10.3f %14.1f %16.2f\n", s "x" s, o, t, k / 1024, k * 1024 / (s * s) }'
  done
  script -q -e -c "/usr/bin/time -f '%e' -o timing cat stdout.txt" /dev/null >/dev/null
  read -r seconds <timing
  awk -v s="$size" -v t="$seconds" \
    'BEGIN { printf "%-12s %-8s %10.3f   (cat of the same output through a pty)\n", s "x" s, "pty", t }'
done
