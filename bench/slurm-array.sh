#!/usr/bin/env bash
# Runs bench_BatchBench with a one-node Slurm cluster on this machine, so that its job-array
# row runs too (the cluster of tests/cluster/slurm-cluster.sh: own daemons, ports and state in
# a temporary folder, stopped afterwards). Arguments go to the benchmark, e.g.
#   bench/slurm-array.sh --benchmark_filter='photos:1000'
# It needs a build (build/) and Debian's slurm-wlm and munge.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
. "$repo/tests/cluster/slurm-cluster.sh"
dir=$(mktemp -d "${TMPDIR:-/tmp}/spindra-slurm-bench-XXXXXX")
finish() {
  set +e
  stop_slurm_cluster
  rm -rf "$dir"
}
trap finish EXIT
start_slurm_cluster "$dir" || {
  echo "slurm-array: $cluster_error" >&2
  exit 1
}
"$repo/build/bench/bench_BatchBench" "$@"
