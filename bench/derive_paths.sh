#!/bin/bash
# Measures which way of evaluating the attempts is fastest for each size and thread count
# (laby_paths, see bench/derive_paths.cpp) and prints the steps generation chooses by; with
# --write, puts them into src/generation/path_table.h. The other arguments go to laby_paths.
#
#   bash bench/derive_paths.sh [--write] [--runs N] [--threads LIST] [SIZE ...]
set -euo pipefail
cd "$(dirname "$0")/.."
write=false
arguments=()
for argument in "$@"; do
  if [ "$argument" = --write ]; then write=true; else arguments+=("$argument"); fi
done
cmake --preset bench >/dev/null
cmake --build --preset bench --target laby_paths >/dev/null
lscpu | grep -E '^(Model name|CPU\(s\)|L2|L3)' || true
output=$(./build/bench/bench/laby_paths "${arguments[@]}")
printf '%s\n' "$output"
if $write; then
  table=src/generation/path_table.h
  steps=$(printf '%s\n' "$output" | sed -n '/^\/\/ Measured with/,/^};/p')
  machine=$(lscpu | sed -n 's/^Model name: *//p' | head -1)
  cores=$(nproc)
  l3=$(lscpu | sed -n 's/^L3 cache: *//p' | head -1)
  {
    sed '/^\/\/ BEGIN MEASURED/q' "$table"
    printf '// On %s, %s cores, L3 %s, %s.\n' "$machine" "$cores" "$l3" "$(date -u +%Y-%m-%d)"
    printf '%s\n' "$steps"
    sed -n '/^\/\/ END MEASURED/,$p' "$table"
  } >"$table.new"
  mv "$table.new" "$table"
  echo "written to $table"
fi
