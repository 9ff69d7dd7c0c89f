#!/bin/sh
# The figures of the README's "Goals" paragraph: three default runs back to
# back, each with --sustained=S, their summaries and the load average, in
# DIR (run1.json ... and run1.txt ...). Give a taskset prefix to narrow the
# processors:
#   bench/study/measure.sh DIR [S] [taskset -c 0,1]
# then bench/study/spread.py DIR/run*.json for the spread of each quoted figure.
set -eu
dir=$1
seconds=${2:-10}
shift $(( $# < 2 ? $# : 2 ))
bench=${PELMORA_BENCH:-build/bench/bench/pelmora-bench}
mkdir -p "$dir"
nproc > "$dir/nproc.txt"
for run in 1 2 3; do
  uptime > "$dir/run$run.txt"
  start=$(date +%s)
  "$@" "$bench" --sustained="$seconds" --benchmark_out="$dir/run$run.json" >> "$dir/run$run.txt" 2>&1
  echo "took $(( $(date +%s) - start )) s" >> "$dir/run$run.txt"
  uptime >> "$dir/run$run.txt"
done
