#!/usr/bin/env bash
# A real Slurm cluster on this machine alone: munged, slurmctld and one slurmd (this machine's
# cores, loopback only, its own ports, state and spool in a temporary folder) run the job-array
# script packaging/slurm/spindra-array.sbatch as an array of 4 tasks over a list of 40 inputs,
# 4 of which cannot be opened. It checks that every input is written exactly once and every
# failure reported once; that an array with a step is refused; and that a run cancelled with
# scancel, once its reports hold 10 lines, resumes with --skip-existing to a complete result
# in which no input was turned twice. The cut never depends on the machine's speed: the
# cancelled run reports into FIFOs that slurm_report_gate holds back.
#
# Usage: tests/cluster/check-slurm-array.sh [BUILD-DIR]      (run by .ci/run; default: build)
# It needs Debian's slurm-wlm and munge (scripts/install-deps.sh slurm-wlm munge). It skips,
# saying why, only when slurmd cannot be started here. KEEP=1 keeps the temporary folder.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
cli=$build/cli/spindra-cli
gate=$build/tests/slurm_report_gate
script=$repo/packaging/slurm/spindra-array.sbatch
data=$repo/tests/data/flows

say() { echo "slurm test: $*"; }
fail() {
  echo "slurm test: FAILED: $*" >&2
  exit 1
}
[ -x "$cli" ] && [ -x "$gate" ] || fail "build $cli and $gate first"
for tool in munged mungekey slurmctld slurmd sbatch squeue scancel scontrol; do
  command -v "$tool" >/dev/null || fail "$tool is missing: scripts/install-deps.sh slurm-wlm munge installs it"
done

. "$repo/tests/cluster/slurm-cluster.sh"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/spindra-slurm-XXXXXX")
name=spindra-test-$$-$RANDOM
finish() {
  set +e
  stop_slurm_cluster
  if [ "${KEEP:-0}" = 1 ]; then say "kept $tmp"; else rm -rf "$tmp"; fi
}
trap finish EXIT

started=0
start_slurm_cluster "$tmp/cluster" || started=$?
case $started in
  0) say "one node with $(nproc) CPUs is up" ;;
  2)
    echo "slurm test: SKIPPED: $cluster_error" >&2
    exit 0
    ;;
  *) fail "$cluster_error" ;;
esac

# --- the inputs ---------------------------------------------------------------------------
# Long folder names make every report line longer than half a pipe page, as the gate needs.
deep=$tmp/in
while [ ${#deep} -lt 2200 ]; do deep=$deep/$(printf 'd%.0s' $(seq 1 200)); done
mkdir -p "$deep"
kinds=(picture.bmp picture.png photo.jpg opaque.gif picture.tiff)
good=() bad=()
: >"$tmp/list"
for i in $(seq 0 39); do
  case $i in
    5) f=$deep/missing.png ;;
    13) f=$deep/broken.jpg && echo "not a JPEG" >"$f" ;;
    22) f=$deep/folder.png && mkdir "$f" ;;
    37) f=$deep/fifo.bmp && mkfifo "$f" ;;
    *)
      kind=${kinds[i % 5]}
      f=$deep/p$i.${kind#*.}
      cp "$data/$kind" "$f"
      ;;
  esac
  case $i in 5 | 13 | 22 | 37) bad+=("$f") ;; *) good+=("$f") ;; esac
  echo "$f" >>"$tmp/list"
done
sorted() { printf '%s\n' "$@" | sort; }
sorted "${good[@]}" >"$tmp/good"
sorted "${bad[@]}" >"$tmp/bad"

# "status input" for each line of the reports; every line must have the report's form.
statuses() {
  local lines
  lines=$(cat "$@" | wc -l)
  cat "$@" | sed -n 's/^{"input": "\([^"]*\)", "output": "[^"]*", "status": "\(written\|skipped\|failed\)", "reason": \(null\|"[^"]*"\), "degrees": [-0-9.e+nul]*, "seconds": [0-9.]*}$/\2 \1/p' >"$tmp/statuses"
  [ "$(wc -l <"$tmp/statuses")" -eq "$lines" ] || fail "a report line is not well formed: $(cat "$@" | head -3)"
  cat "$tmp/statuses"
}
inputs_with() { grep "^$1 " | cut -d' ' -f2- | sort; }
same() { diff <(echo "$2") "$3" >/dev/null || fail "$1: $(diff <(echo "$2") "$3" | head -5)"; }
submit() { SPINDRA_CLI=$cli sbatch --parsable --chdir="$tmp" "$@"; }
job_done() { [ -z "$(squeue -h -j "$1" -o %i 2>/dev/null)" ]; }

# --- a whole run --------------------------------------------------------------------------
mkdir -p "$tmp"/{run1,out1}
timeout 300 env SPINDRA_CLI="$cli" sbatch --wait --chdir="$tmp" --job-name="$name-1" --array=0-3 \
  --output="$tmp/run1/task-%a.out" "$script" "$tmp/list" "$tmp/out1" "$tmp/run1/report" --degrees 5 >/dev/null || true
[ "$(ls "$tmp/run1"/report-*.jsonl | wc -l)" -eq 4 ] || fail "run 1: not every task reported: $(cat "$tmp"/run1/task-*.out)"
run1=$(statuses "$tmp"/run1/report-*.jsonl)
[ "$(echo "$run1" | wc -l)" -eq 40 ] || fail "run 1: $(echo "$run1" | wc -l) report lines, not 40"
same "run 1: the inputs written" "$(echo "$run1" | inputs_with written)" "$tmp/good"
same "run 1: the failures" "$(echo "$run1" | inputs_with failed)" "$tmp/bad"
[ "$(ls "$tmp/out1" | wc -l)" -eq 36 ] || fail "run 1: $(ls "$tmp/out1" | wc -l) outputs, not 36"
for f in "${bad[@]}"; do
  [ "$(grep -c "^spindra-cli: '$f'" "$tmp"/run1/task-*.out | awk -F: '{s += $NF} END {print s}')" -eq 1 ] ||
    fail "run 1: the failure of $f is not told exactly once"
done
say "run 1: 36 written and 4 failed, each once, over 4 tasks"

# --- an array with a step is refused ------------------------------------------------------
mkdir -p "$tmp"/{step,outstep}
timeout 120 env SPINDRA_CLI="$cli" sbatch --wait --chdir="$tmp" --job-name="$name-step" --array=0-6:2 \
  --output="$tmp/step/task-%a.out" "$script" "$tmp/list" "$tmp/outstep" "$tmp/step/report" --degrees 5 >/dev/null || true
grep -q "without a step" "$tmp"/step/task-0.out || fail "the array with a step was not refused: $(cat "$tmp"/step/task-0.out)"
[ -z "$(ls "$tmp/outstep")" ] || fail "the array with a step wrote outputs"
say "an array with a step is refused"

# --- a run cancelled once its reports hold 10 lines ---------------------------------------
mkdir -p "$tmp"/{run2,kept2,out2}
for k in 0 1 2 3; do mkfifo "$tmp/run2/report-$k.jsonl"; done
"$gate" 10 "$tmp/kept2" "$tmp/run2/task-" "$tmp"/run2/report-{0,1,2,3}.jsonl -- scancel --name="$name-2" &
gate_pid=$!
job2=$(submit --job-name="$name-2" --array=0-3 --output="$tmp/run2/task-%a.out" \
  "$script" "$tmp/list" "$tmp/out2" "$tmp/run2/report" --degrees 5 --threads 1)
wait "$gate_pid" || fail "run 2: the gate failed"
wait_for 120 job_done "$job2" || fail "run 2: the cancelled job did not end"
run2=$(statuses "$tmp"/kept2/report-*.jsonl)
lines2=$(echo "$run2" | wc -l)
[ "$lines2" -ge 10 ] && [ "$lines2" -lt 40 ] || fail "run 2: $lines2 report lines: the cut is not within the run"
written2=$(echo "$run2" | inputs_with written)
same "run 2: the outputs are exactly the inputs reported written" "$written2" <(ls "$tmp/out2" | sed "s|^|$deep/|" | sort)
for k in 0 1 2 3; do
  n=$(wc -l <"$tmp/kept2/report-$k.jsonl")
  # A task stopped by the cancellation says how far it came; only one that ended before it
  # may be silent, having reported all of its 10 inputs.
  grep -q "^spindra-cli: interrupted after $n of 10 inputs$" "$tmp/run2/task-$k.out" || [ "$n" -eq 10 ] ||
    fail "run 2: task $k reported $n lines but says: $(grep interrupted "$tmp/run2/task-$k.out")"
done
grep -h "interrupted after" "$tmp"/run2/task-*.out | sed 's/^/slurm test:   /'
(cd "$tmp/out2" && stat -c '%n %i %y' -- *) >"$tmp/out2-before"
say "run 2: cancelled with $lines2 of 40 inputs reported"

# --- the resumed run ----------------------------------------------------------------------
mkdir -p "$tmp/run3"
timeout 300 env SPINDRA_CLI="$cli" sbatch --wait --chdir="$tmp" --job-name="$name-3" --array=0-3 \
  --output="$tmp/run3/task-%a.out" "$script" "$tmp/list" "$tmp/out2" "$tmp/run3/report" --degrees 5 >/dev/null || true
run3=$(statuses "$tmp"/run3/report-*.jsonl)
[ "$(echo "$run3" | wc -l)" -eq 40 ] || fail "run 3: $(echo "$run3" | wc -l) report lines, not 40"
same "run 3: every input once" "$(echo "$run3" | cut -d' ' -f2- | sort -u | wc -l)" <(echo 40)
same "run 3: the skipped inputs are those written before" "$(echo "$run3" | inputs_with skipped)" <(echo "$written2")
same "run 3: the failures" "$(echo "$run3" | inputs_with failed)" "$tmp/bad"
same "run 3: written before or now, never twice" \
  "$( (echo "$written2"; echo "$run3" | inputs_with written) | sed '/^$/d' | sort)" "$tmp/good"
while read -r output identity; do
  [ "$(stat -c '%i %y' -- "$tmp/out2/$output")" = "$identity" ] || fail "run 3: $output of run 2 was written again"
done <"$tmp/out2-before"
[ "$(ls "$tmp/out2" | wc -l)" -eq 36 ] || fail "run 3: $(ls "$tmp/out2" | wc -l) outputs, not 36"
say "run 3: resumed: $(echo "$run3" | inputs_with skipped | wc -l) skipped, $(echo "$run3" | inputs_with written | wc -l) written, 4 failed; nothing turned twice"
say "passed"
