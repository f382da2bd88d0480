#!/bin/bash
# One part of a large batch on each task of a Slurm job array: every task reads the same
# list, turns the inputs at its own positions (spindra-cli --shard), resumes where an earlier
# run stopped (--skip-existing) and reports into its own JSON-lines file.
#
#   sbatch --array=0-63 spindra-array.sbatch LIST OUTPUT-DIR REPORT-PREFIX [ROTATE-OPTION ...]
#
# LIST holds one input a line (give --null among the options for a NUL-ended list), as
# spindra-cli --from-list reads it; task K of N writes REPORT-PREFIX-<task id>.jsonl. The
# options after the third argument go to 'spindra-cli rotate' as they stand (--degrees 90,
# --auto-level, --format png, --threads 4, ...); without --threads a task runs as many threads as
# it has CPUs (--cpus-per-task, 1 by default). SPINDRA_CLI names the program when it is not
# spindra-cli on the PATH. The array must be one range without a step (0-63, 1-64, 0-63%8):
# K = SLURM_ARRAY_TASK_ID - SLURM_ARRAY_TASK_MIN must run through 0 ... N-1.
#SBATCH --job-name=spindra
#SBATCH --output=spindra-%A_%a.out
set -euo pipefail

usage() {
  echo "spindra-array: $1" >&2
  echo "usage: sbatch --array=0-N spindra-array.sbatch LIST OUTPUT-DIR REPORT-PREFIX [ROTATE-OPTION ...]" >&2
  exit 64
}

[ $# -ge 3 ] || usage "needs a list, an output folder and a report prefix"
[ -n "${SLURM_ARRAY_TASK_ID:-}" ] || usage "not a task of a job array (submit with sbatch --array=...)"
list=$1 output_dir=$2 report_prefix=$3
shift 3

# A step (0-63:2) or a list of ids (1,5,9) leaves gaps between the task ids: the shards
# would then miss inputs, so such an array is refused.
first=$SLURM_ARRAY_TASK_MIN last=$SLURM_ARRAY_TASK_MAX count=$SLURM_ARRAY_TASK_COUNT
if [ "${SLURM_ARRAY_TASK_STEP:-1}" != 1 ] || [ $((last - first + 1)) -ne "$count" ]; then
  usage "the array $first-$last holds $count tasks with a step of ${SLURM_ARRAY_TASK_STEP:-?}: give one range without a step"
fi

# Without --threads among the options, each task takes the CPUs Slurm gave it (its
# --cpus-per-task): where the node does not bind tasks to their CPUs, every task would
# otherwise size itself for all of the node's cores, and tasks sharing a node would crowd them.
threads=()
given=0
for option in "$@"; do
  case $option in --threads | --threads=*) given=1 ;; esac
done
cpus=${SLURM_CPUS_PER_TASK:-${SLURM_CPUS_ON_NODE:-}}
if [ "$given" = 0 ] && [ -n "$cpus" ]; then threads=(--threads "$cpus"); fi

# exec: the task's signals (scancel, the time limit) reach spindra-cli itself, which then
# finishes the inputs under way and reports them.
exec "${SPINDRA_CLI:-spindra-cli}" rotate "${threads[@]}" "$@" --from-list "$list" --shard "$((SLURM_ARRAY_TASK_ID - first))/$count" \
  --skip-existing --report "$report_prefix-$SLURM_ARRAY_TASK_ID.jsonl" --output-dir "$output_dir"
