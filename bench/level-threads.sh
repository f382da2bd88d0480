#!/usr/bin/env bash
# Automatic level gives the same answer on any number of threads: the yardstick's photos and
# pages measured on one thread and on every core, answer by answer.
# Run from the repository root after building: bench/level-threads.sh [build] [set]
set -euo pipefail
build=${1:-build}
only=${2:-photo}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for threads in 1 0; do
  LEVEL_EACH=1 LEVEL_ONLY=$only LEVEL_THREADS=$threads "$build/bench/bench_LevelYardstick" \
    2> >(grep '^CASE' > "$scratch/threads-$threads.txt") > /dev/null
done
sleep 1
cases=$(wc -l < "$scratch/threads-1.txt")
if diff "$scratch/threads-1.txt" "$scratch/threads-0.txt" > "$scratch/diff.txt"; then
  echo "same answers on 1 thread and on every core: $cases cases ($only)"
else
  echo "answers differ between 1 thread and every core ($only):"
  cat "$scratch/diff.txt"
  exit 1
fi
