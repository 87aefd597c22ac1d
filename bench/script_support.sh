# What the scripts that run the program (bench/run.sh, bench/misses.sh) share: their usage,
# the lists they are given and the frozen clock every run sees. Sourced, not run.

# A date without "@" stands still in faketime; read in UTC, it is the second the benchmarks and
# laby_phases seed with (1767225600), whatever the machine's time zone.
CLOCK="2026-01-01 00:00:00"

# The library itself, not the faketime command: that command shares a semaphore named for its
# process with the program, which a run ended by a signal leaves behind, and a later faketime
# given the same process number then fails on it. Empty when libfaketime is not installed.
faketime_library=$(compgen -G '/usr/lib/*/faketime/libfaketime.so.1' | head -n 1 || true)

# Prints the sourcing script's usage, its header's lines from "#   bash bench/" to the one that
# begins "#   $usage_last", and exits with status 2.
usage() {
  sed -n "/^#   bash bench/,/^#   ${usage_last}/p" "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

# Splits SIZES and THREADS, separated by commas or spaces, into size_list and thread_list.
# False unless both have an item, every size is N or WxH, and every count is N >= 1 or "all".
read_lists() {
  read -r -a size_list <<<"${1//,/ }"
  read -r -a thread_list <<<"${2//,/ }"
  ((${#size_list[@]} > 0 && ${#thread_list[@]} > 0)) || return 1
  local item
  for item in "${size_list[@]}"; do [[ $item =~ ^[0-9]+(x[0-9]+)?$ ]] || return 1; done
  for item in "${thread_list[@]}"; do [[ $item =~ ^([1-9][0-9]*|all)$ ]] || return 1; done
}
