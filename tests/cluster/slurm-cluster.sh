# Sourced, not run: a one-node Slurm cluster on this machine alone, for the cluster test and
# the array benchmark. munged, slurmctld and slurmd run from the folder given, with their own
# key, ports (on loopback), state, spool and logs; the node has this machine's cores, and jobs
# are tracked by process (proctrack/linuxproc, task/none: no cgroups).
#
#   start_slurm_cluster DIR   0 when the node is up and SLURM_CONF is exported; 1 when munged or
#                             slurmctld failed, 2 when slurmd could not start (why: $cluster_error)
#   stop_slurm_cluster        cancels the cluster's jobs and stops its daemons

cluster_pids=()
cluster_error=

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local seconds=$1
  shift
  for _ in $(seq 1 $((seconds * 4))); do
    "$@" && return 0
    sleep 0.25
  done
  return 1
}

# A loopback port nothing listens on.
free_port() {
  local port
  for _ in $(seq 1 200); do
    port=$((20000 + RANDOM % 40000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || {
      echo "$port"
      return
    }
  done
  return 1
}

cluster_node_idle() { [ "$(sinfo -h -n spindra-node -o %t 2>/dev/null)" = idle ]; }

start_slurm_cluster() {
  local dir=$1 host ctld_port slurmd_port
  mkdir -p "$dir"/{state,spool,log}
  mungekey -c -k "$dir/munge.key" >/dev/null
  munged -F --force -S "$dir/munge.sock" --key-file="$dir/munge.key" --log-file="$dir/log/munged.log" \
    --pid-file="$dir/munged.pid" --seed-file="$dir/munged.seed" >"$dir/log/munged.out" 2>&1 &
  cluster_pids+=($!)
  if ! wait_for 20 test -S "$dir/munge.sock"; then
    cluster_error="munged did not start: $(tail -3 "$dir/log/munged.out")"
    return 1
  fi
  host=$(hostname -s)
  ctld_port=$(free_port) && slurmd_port=$(free_port) || {
    cluster_error="no free port"
    return 1
  }
  cat >"$dir/slurm.conf" <<CONF
ClusterName=spindratest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=$(id -un)
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$dir/munge.sock
CredType=cred/munge
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
KillWait=60
MinJobAge=600
MailProg=/bin/true
NodeName=spindra-node NodeHostname=$host NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=spindra Nodes=spindra-node Default=YES MaxTime=INFINITE State=UP
CONF
  export SLURM_CONF=$dir/slurm.conf
  slurmctld -D -i -f "$SLURM_CONF" >"$dir/log/slurmctld.out" 2>&1 &
  cluster_pids+=($!)
  if ! wait_for 30 scontrol ping >/dev/null 2>&1; then
    cluster_error="slurmctld did not start: $(tail -3 "$dir/log/slurmctld.out")"
    return 1
  fi
  slurmd -D -N spindra-node -f "$SLURM_CONF" >"$dir/log/slurmd.out" 2>&1 &
  cluster_pids+=($!)
  if ! wait_for 60 cluster_node_idle; then
    cluster_error="slurmd cannot be started on this machine: $(tail -5 "$dir/log/slurmd.out")"
    return 2
  fi
}

stop_slurm_cluster() {
  local jobs i
  if [ -n "${SLURM_CONF:-}" ] && [ -f "$SLURM_CONF" ]; then
    jobs=$(squeue -h -o %i 2>/dev/null)
    # shellcheck disable=SC2086
    [ -z "$jobs" ] || scancel $jobs 2>/dev/null
    wait_for 30 test -z "$(squeue -h -o %i 2>/dev/null)"
  fi
  # The daemons, newest first, each by the id it was started with.
  for ((i = ${#cluster_pids[@]} - 1; i >= 0; i--)); do
    kill "${cluster_pids[i]}" 2>/dev/null
    wait_for 10 eval "! kill -0 ${cluster_pids[i]} 2>/dev/null"
    kill -9 "${cluster_pids[i]}" 2>/dev/null
  done
  cluster_pids=()
  return 0
}
