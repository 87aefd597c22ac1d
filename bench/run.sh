#!/usr/bin/env bash
# Builds the benchmarks and the release program, runs the Google Benchmark suite, then times
# complete runs of the program with GNU time: standard output to a file and to a terminal (a
# pty made by script(1)), wall time and peak memory. Every run has the clock frozen by
# faketime, so that all of them make the same maze.
#
# With a baseline (a commit, built in a temporary worktree, or a laby executable), each
# complete run is timed against the baseline's, the two in turn, and the ratios are those of
# the pairs: on a shared machine whose speed drifts, a ratio measured side by side holds where
# two absolute times do not. Where wine and the Windows build are there, the Windows program's
# run on a pty is timed too.
#
#   bash bench/run.sh [--baseline COMMIT|EXECUTABLE] [--runs N] [all|program]
#
#   all       the Google Benchmark suite, then the complete runs (the default)
#   program   only the complete runs
#
# LABY_BENCH_SIZES sets the sizes of the complete runs (default "2001 4001 8001").
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

baseline=""
runs=3
what=all
while (($# > 0)); do
  case $1 in
    --baseline) baseline=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    all | program) what=$1; shift ;;
    *) echo "usage: bash bench/run.sh [--baseline COMMIT|EXECUTABLE] [--runs N] [all|program]" >&2
       exit 2 ;;
  esac
done

for tool in /usr/bin/time script faketime; do
  if ! command -v "$tool" >/dev/null; then
    echo "bench/run.sh needs GNU time, script(1) and faketime:" \
      "apt-get install time bsdutils faketime" >&2
    exit 1
  fi
done

if [[ $what == all ]]; then
  cmake --preset bench >/dev/null
  cmake --build --preset bench
  ./build/bench/bench/laby_bench
fi

cmake --preset release >/dev/null
cmake --build --preset release
exe=$root/build/release/laby

work=$(mktemp -d)
cleanup() {
  if [[ -d $work/baseline-tree ]]; then git -C "$root" worktree remove --force "$work/baseline-tree"; fi
  rm -rf "$work"
}
trap cleanup EXIT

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
# script(1) runs its command with $SHELL; the commands below are plain POSIX sh.
export SHELL=/bin/sh
CLOCK="2026-03-04 05:06:07"

# Runs one complete run of executable $1 with standard output to $2 (file or pty) and prints
# "seconds kib".
timed_run() {
  local program=$1 output=$2
  rm -f nosol.bmp sol.bmp timing
  if [[ $output == file ]]; then
    faketime -f "$CLOCK" /usr/bin/time -f '%e %M' -o timing "$program" <answers >stdout.txt
  else
    # A pty for standard output; the answers still come from a file.
    script -q -e -c "faketime -f '$CLOCK' /usr/bin/time -f '%e %M' -o timing $program <answers" \
      /dev/null >/dev/null
  fi
  cat timing
}

# Median, minimum and maximum of the numbers on standard input.
spread() { sort -g | awk '{ v[NR] = $1 } END { printf "%.3f (%.3f-%.3f)", v[int((NR + 1) / 2)], v[1], v[NR] }'; }

printf '\nComplete runs, %s runs each, median (min-max); ratios are medians of the pairs.\n' "$runs"
for size in ${LABY_BENCH_SIZES:-2001 4001 8001}; do
  printf '%s %s\n' "$size" "$size" >answers
  : >file.new; : >pty.new; : >file.base; : >pty.base; : >ratio.file; : >ratio.pty; : >ratio.ptyfile
  : >memory.new
  for ((i = 0; i < runs; i++)); do
    for output in file pty; do
      read -r seconds kib < <(timed_run "$exe" "$output")
      echo "$seconds" >>"$output.new"
      [[ $output == file ]] && echo "$kib" >>memory.new
      if [[ -n $base_exe ]]; then
        read -r base_seconds _ < <(timed_run "$base_exe" "$output")
        echo "$base_seconds" >>"$output.base"
        awk -v a="$seconds" -v b="$base_seconds" 'BEGIN { print a / b }' >>"ratio.$output"
      fi
    done
    paste <(tail -n 1 pty.new) <(tail -n 1 file.new) | awk '{ print $1 / $2 }' >>ratio.ptyfile
  done
  kib=$(sort -g memory.new | tail -n 1)
  printf '%s x %s: to a file %s s, to a pty %s s, pty/file %s, peak %.2f bytes/position\n' \
    "$size" "$size" "$(spread <file.new)" "$(spread <pty.new)" "$(spread <ratio.ptyfile)" \
    "$(awk -v k="$kib" -v s="$size" 'BEGIN { print k * 1024 / (s * s) }')"
  if [[ -n $base_exe ]]; then
    printf '%s x %s: baseline to a file %s s, to a pty %s s; new/baseline file %s, pty %s\n' \
      "$size" "$size" "$(spread <file.base)" "$(spread <pty.base)" "$(spread <ratio.file)" \
      "$(spread <ratio.pty)"
  fi
done

windows_exe=$root/build/windows/laby.exe
if command -v wine >/dev/null && command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  (cd "$root" && cmake --preset windows >/dev/null && cmake --build --preset windows >/dev/null)
  # A server of its own, persistent, started before anything else uses the prefix.
  export WINEDEBUG=-all WINEPREFIX=$work/wineprefix
  mkdir -p "$WINEPREFIX"
  wineserver -p
  wineboot --init >/dev/null 2>&1
  printf '401 401\n' >answers
  : >wine.pty; : >wine.file
  for ((i = 0; i < runs; i++)); do
    script -q -e -c "/usr/bin/time -f '%e' -o timing wine $windows_exe <answers" /dev/null \
      >/dev/null
    cat timing >>wine.pty
    /usr/bin/time -f '%e' -o timing wine "$windows_exe" <answers >/dev/null
    cat timing >>wine.file
  done
  wineserver -k
  printf 'Windows build under wine, 401 x 401: to a pty %s s, to a file %s s\n' \
    "$(spread <wine.pty)" "$(spread <wine.file)"
fi
