# pelmora-bench on short flag sets: the flags it is given hold, the rates it
# prints are every copy's work over the row's own time, a copy that goes
# wrong fails the run by name and outlives nothing, and its exit status says
# what went wrong. Run by CTest as
#   cmake -DBENCH=... -DSPOILED=... [-DSOFTWARE=...] -DWORK=dir -P harness_test.cmake
cmake_minimum_required(VERSION 3.25)

string(RANDOM LENGTH 10 tag)
set(dir "${WORK}/harness_test_${tag}")
file(MAKE_DIRECTORY "${dir}")
set(failed FALSE)
set(short --benchmark_repetitions=2 --benchmark_min_time=0.05 --copies=1,2)

# expect(case status pattern [PROGRAM p] [STDOUT file] ARGS ...): the run
# exits with status and its output (both streams) matches pattern.
function(expect case status pattern)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "PROGRAM;STDOUT" "ARGS")
  if(NOT arg_PROGRAM)
    set(arg_PROGRAM "${BENCH}")
  endif()
  if(arg_STDOUT)
    execute_process(COMMAND "${arg_PROGRAM}" ${arg_ARGS} RESULT_VARIABLE rc
                    OUTPUT_FILE "${arg_STDOUT}" ERROR_VARIABLE err)
    set(out "")
  else()
    execute_process(COMMAND "${arg_PROGRAM}" ${arg_ARGS} RESULT_VARIABLE rc
                    OUTPUT_VARIABLE out ERROR_VARIABLE err)
  endif()
  set(text "${out}${err}")
  if(NOT rc STREQUAL "${status}")
    message(SEND_ERROR "${case}: exit status ${rc}, expected ${status}\n${text}")
  elseif(NOT text MATCHES "${pattern}")
    message(SEND_ERROR "${case}: output does not match '${pattern}'\n${text}")
  endif()
  set(last_stdout "${out}" PARENT_SCOPE)
  set(last_stderr "${err}" PARENT_SCOPE)
endfunction()

# occurrences(var text pattern): how often pattern matches in text.
function(occurrences var text pattern)
  string(REGEX MATCHALL "${pattern}" found "${text}")
  list(LENGTH found n)
  set(${var} ${n} PARENT_SCOPE)
endfunction()

# decimal(var digits exponent): the number in var (at least 1, as CMake's
# JSON reader gives it back: 18712932.02 or 1.8712932e+07) as seven
# significant digits and the power of ten of the first.
function(decimal var digits exponent)
  set(n "${${var}}")
  if(n MATCHES "^([1-9])\\.?([0-9]*)e([-+]?[0-9]+)$")
    set(all "${CMAKE_MATCH_1}${CMAKE_MATCH_2}")
    math(EXPR e "${CMAKE_MATCH_3}")
  elseif(n MATCHES "^([1-9][0-9]*)\\.?([0-9]*)$")
    set(all "${CMAKE_MATCH_1}${CMAKE_MATCH_2}")
    string(LENGTH "${CMAKE_MATCH_1}" e)
    math(EXPR e "${e} - 1")
  else()
    message(FATAL_ERROR "not a number of at least 1: ${n}")
  endif()
  string(SUBSTRING "${all}0000000" 0 7 first)
  set(${digits} "${first}" PARENT_SCOPE)
  set(${exponent} ${e} PARENT_SCOPE)
endfunction()

# no_copy_left(case program): no process of the program is left, a second
# after the run ended (the copies of a harness that was killed die with it).
# A copy's command line is its harness's.
function(no_copy_left case program)
  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1)
  execute_process(COMMAND ps -eo pid=,args= OUTPUT_VARIABLE processes RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "${case}: ps failed (${rc})")
  endif()
  string(REPLACE "\n" ";" processes "${processes}")
  foreach(line ${processes})
    if(line MATCHES "^ *([0-9]+) ${program}( |$)")
      message(SEND_ERROR "${case}: a process of ${program} outlived the run: ${line}")
      # This test's own leftover, ended so that it holds nothing open.
      execute_process(COMMAND kill -KILL ${CMAKE_MATCH_1})
    endif()
  endforeach()
endfunction()


# The user's repetitions and minimum time replace the defaults: two
# repetitions of several calls each, in one copy and in two; the summary
# gives the rate to quote of each count and how the two scale. 0.2 s holds
# several Dhrystone calls (some 15 ms each) even on a host busy enough to
# slow them threefold.
expect(flags_hold 0
  "BM_Dhrystone/copies:1/manual_time +[0-9.]+ ms +[0-9.]+ ms +([2-9]|[1-9][0-9]+) copies=1 [^\n]* rate=[0-9.]+[kM]? runs_per_call=1 Dhrystones/s; copies' ms: [0-9.]+\n.*BM_Dhrystone/copies:1/manual_time_p5 +[0-9.]+ ms +[0-9.]+ ms +2 copies=1 .*BM_Dhrystone/copies:2/manual_time_p5 .*runs_per_call=8 Dhrystones/s\n.*BM_Whetstone/copies:2/manual_time_p5 .* rate=[0-9.]+[kM]? runs_per_call=1 KWips\n.*To quote.*BM_Dhrystone/copies:1: [0-9]+ Dhrystones/s \\(5th percentile [^\n]*\\); off the processor [0-9.]+% \\(worst copy 1 of 1 in one call [0-9.]+%\\)\nBM_Dhrystone/copies:2: [0-9]+ Dhrystones/s \\([^\n]*\\); 8 runs a call; [0-9.]+ times one copy, [0-9.]+% of 2; overlap at least [0-9.]+%.*\nContention: the copies ran on [0-9]+ processors?; steal time [0-9.]+%.*Reference loop"
  ARGS --benchmark_repetitions=2 --benchmark_min_time=0.2 --copies=1,2 --benchmark_display_aggregates_only=false)
if(last_stdout MATCHES "sustained")
  message(SEND_ERROR "flags_hold: a sustained throughput without --sustained:\n${last_stdout}")
endif()

# Without --benchmark_min_time each repetition is one call; without
# --copies, one copy and one per processor that the process may use, the
# affinity mask too; the largest count is 4096.
expect(one_call_by_default 0
  "BM_Dhrystone/copies:1/iterations:1/manual_time +[0-9.]+ ms +[0-9.]+ ms +1 copies=1 "
  ARGS --benchmark_repetitions=3 --benchmark_display_aggregates_only=false --benchmark_filter=Dhrystone
       --copies=1)
execute_process(COMMAND nproc OUTPUT_VARIABLE processors OUTPUT_STRIP_TRAILING_WHITESPACE)
set(counts "BM_Dhrystone/copies:1/iterations:1/repeats:200/manual_time\n")
if(processors GREATER 1)
  string(APPEND counts "BM_Dhrystone/copies:${processors}/iterations:1/repeats:200/manual_time\n")
endif()
expect(counts_by_default 0 "^${counts}BM_Whetstone/copies:1/iterations:1/repeats:100/manual_time\n"
  ARGS --benchmark_list_tests)
file(READ /proc/self/status status)
if(status MATCHES "Cpus_allowed_list:[ \t]*([0-9]+)")
  execute_process(COMMAND taskset -c ${CMAKE_MATCH_1} "${BENCH}" --benchmark_list_tests
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "BM_Dhrystone/copies:1/iterations:1/repeats:200/manual_time\nBM_Whetstone/copies:1/iterations:1/repeats:100/manual_time\n")
    message(SEND_ERROR "counts_on_one_processor: taskset -c ${CMAKE_MATCH_1} lists (${rc}):\n${out}")
  endif()
endif()
expect(largest_count 0 "^BM_Dhrystone/copies:4096/iterations:1/repeats:200/manual_time\n"
  ARGS --benchmark_list_tests --copies=4096 --benchmark_filter=Dhrystone)
# Google Benchmark's flags replace the defaults in their environment form
# too, and the report-aggregates flag as the display one does.
set(ENV{BENCHMARK_REPETITIONS} 3)
set(ENV{BENCHMARK_MIN_TIME} 0.01)
expect(environment_flags 0 "^BM_Dhrystone/copies:1/manual_time\nBM_Whetstone/copies:1/manual_time\n$"
  ARGS --benchmark_list_tests --copies=1)
unset(ENV{BENCHMARK_REPETITIONS})
unset(ENV{BENCHMARK_MIN_TIME})
expect(report_aggregates_flag 0
  "BM_Dhrystone/copies:1/iterations:1/manual_time +[0-9.]+ ms .*BM_Dhrystone/copies:1/iterations:1/manual_time +[0-9.]+ ms .*_p5 "
  ARGS --benchmark_repetitions=2 --benchmark_report_aggregates_only=false --benchmark_filter=Dhrystone --copies=1)

# JSON on standard output stays JSON (the summary goes to standard error),
# and every row with a rate has 300000 Dhrystones (or 300000 thousand
# Whetstone instructions) in each copy and run over its own time: the min
# and p5 rows too, which Google Benchmark alone would give the slowest
# rate. One copy makes one run a call and two make 8 of Dhrystone's and one
# of Whetstone's, each benchmark its own copies; every row carries the same
# counters.
expect(json_rates 0 "To quote"
  ARGS ${short} --benchmark_format=json --benchmark_display_aggregates_only=false)
if(last_stdout MATCHES "To quote" OR NOT last_stderr MATCHES "To quote.*Contention")
  message(SEND_ERROR "json_rates: the summary is not on standard error alone")
endif()
string(JSON arithmetic ERROR_VARIABLE json_error GET "${last_stdout}" context arithmetic)
if(json_error)
  message(SEND_ERROR "json_rates: standard output is not JSON with the arithmetic in its context: ${json_error}")
else()
  string(JSON rows LENGTH "${last_stdout}" benchmarks)
  math(EXPR last "${rows} - 1")
  set(rated "")
  foreach(i RANGE ${last})
    string(JSON row GET "${last_stdout}" benchmarks ${i})
    string(JSON name GET "${row}" name)
    foreach(counter copies runs_per_call overlap_pct off_cpu_pct off_cpu_worst_pct)
      string(JSON value ERROR_VARIABLE missing GET "${row}" ${counter})
      if(missing)
        message(SEND_ERROR "json_rates: ${name} has no ${counter}")
      endif()
    endforeach()
    string(JSON copies GET "${row}" copies)
    string(JSON runs GET "${row}" runs_per_call)
    # Whole numbers, as CMake's JSON reader gives them back: 2.0.
    string(REGEX REPLACE "\\.0*$" "" copies "${copies}")
    string(REGEX REPLACE "\\.0*$" "" runs "${runs}")
    if(NOT name MATCHES "^BM_(Dhrystone|Whetstone)/copies:${copies}/")
      message(SEND_ERROR "json_rates: ${name} has copies=${copies}")
    endif()
    if(name MATCHES "^BM_Dhrystone/copies:2/")
      set(expected_runs 8)
    else()
      set(expected_runs 1)
    endif()
    if(NOT runs EQUAL expected_runs)
      message(SEND_ERROR "json_rates: ${name} made ${runs} runs a call, not ${expected_runs}")
    endif()
    string(JSON rate ERROR_VARIABLE no_rate GET "${row}" rate)
    if(no_rate)
      continue()
    endif()
    string(JSON ms GET "${row}" real_time)
    list(APPEND rated "${name}")
    math(EXPR expected "300000 * ${copies} * ${runs}")
    decimal(rate rate_digits rate_exponent)
    decimal(ms ms_digits ms_exponent)
    # rate * ms / 1000, from seven digits of each: the work to within a
    # few parts in a million.
    math(EXPR shift "15 - ${rate_exponent} - ${ms_exponent}")
    if(shift LESS 0 OR shift GREATER 18)
      message(SEND_ERROR "json_rates: ${name}: rate ${rate} at ${ms} ms is far from ${expected} a call")
      continue()
    endif()
    string(REPEAT "0" ${shift} zeros)
    math(EXPR work "${rate_digits} * ${ms_digits} / 1${zeros}")
    math(EXPR low "${expected} - ${expected} / 200000 - 1")
    math(EXPR high "${expected} + ${expected} / 200000 + 1")
    if(work LESS low OR work GREATER high)
      message(SEND_ERROR "json_rates: ${name}: rate ${rate} at ${ms} ms is ${work} a call, not ${expected}")
    endif()
  endforeach()
  foreach(row Dhrystone/copies:1/manual_time_min Dhrystone/copies:1/manual_time_p5 Dhrystone/copies:1/manual_time;
              Dhrystone/copies:2/manual_time_p5 Dhrystone/copies:2/manual_time; Whetstone/copies:2/manual_time_p5)
    if(NOT "${rated};" MATCHES "${row}")
      message(SEND_ERROR "json_rates: no rate in ${row}; rows with a rate: ${rated}")
    endif()
  endforeach()
endif()
# Two benchmarks at the same count: each runs its own copies, not the
# other's left over (Dhrystone's make 8 runs a call, Whetstone's one).
expect(own_copies 0
  "BM_Dhrystone/copies:2/iterations:1/manual_time [^
]* runs_per_call=8 Dhrystones/s; copies' ms: [0-9.]+ [0-9.]+
.*BM_Whetstone/copies:2/iterations:1/manual_time [^
]* runs_per_call=1 KWips; copies' ms: [0-9.]+ [0-9.]+
"
  ARGS --benchmark_repetitions=1 --copies=2 --benchmark_display_aggregates_only=false)

# The summary: on standard output with the console's table, on standard
# error with CSV.
expect(summary_console 0 "To quote" ARGS ${short} --benchmark_filter=Dhrystone --copies=1)
if(NOT last_stdout MATCHES "To quote.*Contention" OR last_stderr MATCHES "To quote")
  message(SEND_ERROR "summary_console: the summary is not on standard output alone")
endif()
expect(summary_csv 0 "To quote" ARGS ${short} --benchmark_filter=Dhrystone --copies=1 --benchmark_format=csv)
if(last_stdout MATCHES "To quote" OR NOT last_stderr MATCHES "To quote.*Contention")
  message(SEND_ERROR "summary_csv: the summary is not on standard error alone")
endif()

expect(no_match 1 "Failed to match" ARGS --benchmark_filter=nothing)
expect(unrecognised 2 "unrecognized command-line flag: --no_such_flag" ARGS --no_such_flag)
foreach(bad 0 1,1 2,,4 x 4097 1,2, ,1 --copies)
  expect(bad_copies_${bad} 2 "--copies takes counts from 1 to 4096, each once" ARGS --copies=${bad} --benchmark_filter=nothing)
endforeach()
expect(bad_copy_time_limit 2 "--copy_time_limit takes seconds above 0 and at most 86400: '0'" ARGS --copy_time_limit=0)
expect(bad_sustained 2 "--sustained takes seconds above 0 and at most 86400: '86401'" ARGS --sustained=86401)

# --help: the harness's own usage first, with its own figures, then Google
# Benchmark's flags.
expect(help 0
  "^pelmora-bench: [^\n]*\n.*Defaults.*BM_Dhrystone 200 BM_Whetstone 100;.*copies: 1 and ${processors} .*8 runs of BM_Dhrystone, 1 run of BM_Whetstone,.*slower than 1.3 x the minimum.*below 95%.*more than 2% of the time.*--copies=N.*from 1 to 4096.*default 1,${processors}\n.*--copy_time_limit=S.*\\(default 60; above 0, at most 86400\\).*--sustained=S.*Exit status:.*  2  an unknown.*Google Benchmark's flags:\nbenchmark \\[--benchmark_list_tests"
  ARGS --help)

expect(stdout_full 1 "could not write the results to standard output"
  STDOUT /dev/full ARGS ${short} --benchmark_filter=Dhrystone)
expect(out_file_full 1 "could not write the results to /dev/full"
  ARGS ${short} --benchmark_filter=Dhrystone --benchmark_out=/dev/full)
# A file that takes its first block (512 bytes in dash's ulimit, 1024 in
# bash's) and no more: the failure comes only at the end of the output.
execute_process(COMMAND sh -c "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"" "${BENCH}" ${short}
                        --benchmark_filter=Dhrystone --benchmark_out=${dir}/short.json
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(SIZE "${dir}/short.json" size)
if(NOT rc EQUAL 1 OR NOT err MATCHES "could not write the results to ${dir}/short.json" OR NOT size GREATER 0
   OR size GREATER 1024)
  message(SEND_ERROR "out_file_ends_full: exit status ${rc}, ${size} bytes written, expected 1 and one block:\n${err}")
endif()
expect(out_file_written 0 "" ARGS ${short} --benchmark_filter=Dhrystone --benchmark_out=${dir}/out.csv
  --benchmark_out_format=csv)
file(READ "${dir}/out.csv" csv)
if(NOT csv MATCHES "\"BM_Dhrystone/copies:2/manual_time_p5\",2,[0-9.]+,[0-9.]+,ms,,,\"Dhrystones/s\",,,2,[0-9.]+,[0-9.]+,[0-9.]+,[0-9.e+]+,8\n")
  message(SEND_ERROR "out_file_written: the CSV file lacks a p5 row with its counters:\n${csv}")
endif()

# A copy that leaves a wrong state, crashes or hangs fails the run, named,
# and leaves no process behind; so does a harness that is killed. The
# untimed first call checks the state as the timed ones do, and a row that
# failed is not started again for its remaining repetitions.
set(ENV{PELMORA_BENCH_SPOIL} state)
expect(wrong_state 1 "ERROR OCCURRED: 'copy 2 of 2: wrong state after the run: Int_Glob is 6, expected 5'"
  PROGRAM "${SPOILED}" ARGS ${short} --benchmark_repetitions=3 --copies=2 --benchmark_display_aggregates_only=false)
occurrences(wrong "${last_stdout}${last_stderr}" "wrong state after the run")
occurrences(not_run "${last_stdout}${last_stderr}" "not run: its copies failed in an earlier repetition")
if(NOT wrong EQUAL 1 OR NOT not_run EQUAL 2 OR NOT last_stdout MATCHES "BM_Whetstone/copies:2/manual_time_p5 ")
  message(SEND_ERROR "wrong_state: ${wrong} failed repetitions, ${not_run} not run, expected 1 and 2, and Whetstone's rows")
endif()
set(ENV{PELMORA_BENCH_SPOIL} first)
expect(wrong_first_state 1
  "ERROR OCCURRED: 'in the untimed first call: copy 2 of 2: wrong state after the run: Int_Glob is 6, expected 5'"
  PROGRAM "${SPOILED}" ARGS ${short} --benchmark_filter=Dhrystone --copies=2)
set(ENV{PELMORA_BENCH_SPOIL} state,state)
expect(two_wrong_states 1
  "ERROR OCCURRED: 'copy 2 of 3: wrong state after the run: Int_Glob is 6, expected 5; copy 3 of 3: wrong state after the run: Int_Glob is 6, expected 5'"
  PROGRAM "${SPOILED}" ARGS ${short} --benchmark_filter=Dhrystone --copies=3)
set(ENV{PELMORA_BENCH_SPOIL} crash)
expect(copy_crashes 1 "ERROR OCCURRED: 'copy 2 of 2 crashed: signal 11 "
  PROGRAM "${SPOILED}" ARGS ${short} --benchmark_filter=Dhrystone --copies=2)
set(ENV{PELMORA_BENCH_SPOIL} hang,hang)
expect(copies_hang 1
  "ERROR OCCURRED: 'copy 2 of 3 hung: its call did not finish within 1 s; copy 3 of 3 hung: its call did not finish within 1 s'"
  PROGRAM "${SPOILED}" ARGS ${short} --benchmark_filter=Dhrystone --copies=3 --copy_time_limit=1)
no_copy_left(copies_hang "${SPOILED}")
# Killed alone (timeout --foreground signals the harness, not its children),
# with its output in a file that no copy left behind could hold open.
set(ENV{PELMORA_BENCH_SPOIL} hang)
execute_process(COMMAND timeout --foreground -s KILL 2 "${SPOILED}" ${short} --benchmark_filter=Dhrystone --copies=3
                RESULT_VARIABLE rc OUTPUT_FILE "${dir}/killed.txt" ERROR_FILE "${dir}/killed.txt")
if(NOT rc EQUAL 137)
  message(SEND_ERROR "harness_killed: exit status ${rc}, expected 137 (128 + SIGKILL)")
endif()
no_copy_left(harness_killed "${SPOILED}")

# The last copy shares one processor with a busy child: in every
# repetition it got at most 70% of its wall time, so the row's worst share
# is 30% or more and the verdict names the row. Which copy the summary
# calls the worst is left open: on a loaded host the other copy can lose as
# much. (The busy child dies with its copy.)
set(ENV{PELMORA_BENCH_SPOIL} disturb)
expect(disturbed 0
  "BM_Dhrystone/copies:2: [^\n]*worst copy [12] of 2 in one call [0-9.]+%\\)\n.*WARNING: the host was contended [^\n]* BM_Dhrystone/copies:2;"
  PROGRAM "${SPOILED}" ARGS ${short} --benchmark_filter=Dhrystone --copies=2 --benchmark_out=${dir}/disturbed.json)
file(READ "${dir}/disturbed.json" json)
string(JSON rows LENGTH "${json}" benchmarks)
math(EXPR last "${rows} - 1")
set(seen 0)
foreach(i RANGE ${last})
  string(JSON row GET "${json}" benchmarks ${i})
  string(JSON type GET "${row}" run_type)
  string(JSON name GET "${row}" name)
  if(type STREQUAL "iteration" AND name MATCHES "copies:2")
    string(JSON share GET "${row}" off_cpu_worst_pct)
    math(EXPR seen "${seen} + 1")
    if(share LESS 30)
      message(SEND_ERROR "disturbed: ${name}: the disturbed copy was off its processor ${share}%, not 30% or more")
    endif()
  endif()
endforeach()
if(NOT seen EQUAL 2)
  message(SEND_ERROR "disturbed: ${seen} repetitions of two copies in the JSON, expected 2")
endif()
no_copy_left(disturbed "${SPOILED}")
unset(ENV{PELMORA_BENCH_SPOIL})

# Unspoiled, the same build passes: the spoil is in the environment alone.
# Afterwards the copies run on for the given seconds and the summary gives
# the quoted rate against their throughput.
expect(spoiled_build_unspoiled 0
  "BM_Dhrystone/copies:2: [0-9]+ Dhrystones/s.*BM_Dhrystone/copies:2: the quoted rate is [0-9.]+ times the sustained throughput \\([0-9]+ Dhrystones/s over 0.2 s\\)"
  PROGRAM "${SPOILED}" ARGS ${short} --benchmark_filter=Dhrystone --copies=1,2 --sustained=0.2)

# The software arithmetic leaves Whetstone's bits as x87 does, and the
# summary gives its ratio to x87; each copy names its own arithmetic.
if(SOFTWARE)
  expect(software_beside_x87 0
    "BM_Whetstone_software/copies:1 \\(software extended, wide integers in unsigned __int128\\) takes [0-9.]+ times as long as BM_Whetstone/copies:1 \\(x87 extended\\)\nBM_Whetstone_software_limbs/copies:1 \\(software extended, wide integers in 32-bit limbs\\) takes"
    PROGRAM "${SOFTWARE}" ARGS ${short} --benchmark_filter=Whetstone --copies=1)
endif()

file(REMOVE_RECURSE "${dir}")
