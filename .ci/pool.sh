# Runs CI's jobs a few at a time, each with its output in a log of its own,
# and says which failed. Sourced by .ci/run and .ci/cross, which define
# run_job NAME (the job's commands; its status is the job's) and set
# pool_logs (the folder of the logs).
#   pool PARALLEL NAME...
# starts the jobs in the order given (the callers give the slowest first, so
# that no long job starts last and ends alone); the last line of each log is
# its status, its seconds and its processor-seconds (user and system). On
# failure it prints the failed jobs' logs, and returns 1.

# processor_seconds VAR FILE: sets VAR to the processor time (user and
# system) of this shell's children so far, in whole seconds; FILE holds
# `times`'s output on the way. It must run in the shell whose children
# count, not in a command substitution, whose subshell has none.
processor_seconds() {
  times >"$2"
  printf -v "$1" '%s' "$(awk 'NR == 2 { for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); s += t[1] * 60 + t[2] } printf "%d", s }' "$2")"
  rm -f "$2"
}

pool_one() {
  local name=$1 log=$pool_logs/$1.log start=$SECONDS status used
  if run_job "$name" >"$log" 2>&1 </dev/null; then status=passed; else status=FAILED; fi
  # This subshell's children are the job's commands.
  processor_seconds used "$log.times"
  echo "$status $name $((SECONDS - start)) s, $used processor-s" | tee -a "$log"
}

pool() {
  local parallel=$1 running=0 start=$SECONDS name
  shift
  mkdir -p "$pool_logs"
  for name in "$@"; do
    if [ "$running" -ge "$parallel" ]; then
      wait -n || true
      running=$((running - 1))
    fi
    echo "=== $name (log: $pool_logs/$name.log)"
    pool_one "$name" &
    running=$((running + 1))
  done
  wait
  local failed=()
  for name in "$@"; do
    tail -n 1 "$pool_logs/$name.log" | grep -q '^passed ' || failed+=("$name")
  done
  for name in "${failed[@]}"; do
    echo "=== log of $name"
    cat "$pool_logs/$name.log"
  done
  echo "=== $# jobs, $parallel at a time, in $((SECONDS - start)) s; failed: ${failed[*]:-none}"
  [ "${#failed[@]}" -eq 0 ]
}
