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
  "BM_Dhrystone/copies:1/manual_time +[0-9.]+ ms +[0-9.]+ ms +([2-9]|[1-9][0-9]+) rate=[0-9.]+[kM]? Dhrystones/s\n.*BM_Dhrystone/copies:1/manual_time_p5 +[0-9.]+ ms +[0-9.]+ ms +2 rate=.*BM_Dhrystone/copies:2/manual_time_p5 .*BM_Whetstone/copies:2/manual_time_p5 .* rate=[0-9.]+[kM]? KWips\n.*To quote.*BM_Dhrystone/copies:1: [0-9]+ Dhrystones/s \\(5th percentile [^\n]*\\)\nBM_Dhrystone/copies:2: [0-9]+ Dhrystones/s \\([^\n]*\\); [0-9.]+ times one copy, [0-9.]+% of 2\n.*Contention gauge"
  ARGS --benchmark_repetitions=2 --benchmark_min_time=0.2 --copies=1,2 --benchmark_display_aggregates_only=false)

# Without --benchmark_min_time each repetition is one call; without
# --copies, one copy and one per processor that the process may use.
expect(one_call_by_default 0
  "BM_Dhrystone/copies:1/iterations:1/manual_time +[0-9.]+ ms +[0-9.]+ ms +1 rate="
  ARGS --benchmark_repetitions=3 --benchmark_display_aggregates_only=false --benchmark_filter=Dhrystone
       --copies=1)
execute_process(COMMAND nproc OUTPUT_VARIABLE processors OUTPUT_STRIP_TRAILING_WHITESPACE)
set(counts "BM_Dhrystone/copies:1/iterations:1/repeats:200/manual_time\n")
if(processors GREATER 1)
  string(APPEND counts "BM_Dhrystone/copies:${processors}/iterations:1/repeats:200/manual_time\n")
endif()
expect(counts_by_default 0 "^${counts}BM_Whetstone/copies:1/iterations:1/repeats:100/manual_time\n"
  ARGS --benchmark_list_tests)

# JSON on standard output stays JSON (the summary goes to standard error),
# and every row with a rate has 300000 Dhrystones in each copy over its own
# time: the min and p5 rows too, which Google Benchmark alone would give
# the slowest rate.
expect(json_rates 0 "To quote"
  ARGS ${short} --benchmark_filter=Dhrystone --benchmark_format=json --benchmark_display_aggregates_only=false)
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
    string(JSON rate ERROR_VARIABLE no_rate GET "${row}" rate)
    if(no_rate)
      continue()
    endif()
    string(JSON ms GET "${row}" real_time)
    list(APPEND rated "${name}")
    if(NOT name MATCHES "/copies:([0-9]+)/")
      message(SEND_ERROR "json_rates: ${name} names no count of copies")
      continue()
    endif()
    math(EXPR expected "300000 * ${CMAKE_MATCH_1}")
    decimal(rate rate_digits rate_exponent)
    decimal(ms ms_digits ms_exponent)
    # rate * ms / 1000, from seven digits of each: the work to within one.
    math(EXPR shift "15 - ${rate_exponent} - ${ms_exponent}")
    if(shift LESS 0 OR shift GREATER 18)
      message(SEND_ERROR "json_rates: ${name}: rate ${rate} at ${ms} ms is far from ${expected} a call")
      continue()
    endif()
    string(REPEAT "0" ${shift} zeros)
    math(EXPR work "${rate_digits} * ${ms_digits} / 1${zeros}")
    math(EXPR low "${expected} - 1")
    math(EXPR high "${expected} + 1")
    if(work LESS low OR work GREATER high)
      message(SEND_ERROR "json_rates: ${name}: rate ${rate} at ${ms} ms is ${work} Dhrystones a call, not ${expected}")
    endif()
  endforeach()
  foreach(row copies:1/manual_time_min copies:1/manual_time_p5 copies:1/manual_time; copies:2/manual_time_p5
              copies:2/manual_time;)
    if(NOT "${rated};" MATCHES "${row}")
      message(SEND_ERROR "json_rates: no rate in ${row}; rows with a rate: ${rated}")
    endif()
  endforeach()
endif()

expect(no_match 1 "Failed to match" ARGS --benchmark_filter=nothing)
expect(unrecognised 2 "unrecognized command-line flag: --no_such_flag" ARGS --no_such_flag)
foreach(bad 0 1,1 2,,4 x 4097)
  expect(bad_copies_${bad} 2 "--copies takes counts" ARGS --copies=${bad} --benchmark_filter=nothing)
endforeach()
expect(bad_copy_time_limit 2 "--copy_time_limit takes seconds" ARGS --copy_time_limit=0)

# --help: the harness's own usage first, then Google Benchmark's flags.
expect(help 0
  "^pelmora-bench: [^\n]*\n.*Defaults.*copies: 1 and.*p5 .*nearest rank.*--copies=N.*--copy_time_limit=S.*Exit status:.*  2  an unknown.*Google Benchmark's flags:\nbenchmark \\[--benchmark_list_tests"
  ARGS --help)

expect(stdout_full 1 "could not write the results to standard output"
  STDOUT /dev/full ARGS ${short} --benchmark_filter=Dhrystone)
expect(out_file_full 1 "could not write the results to /dev/full"
  ARGS ${short} --benchmark_filter=Dhrystone --benchmark_out=/dev/full)
expect(out_file_written 0 "" ARGS ${short} --benchmark_filter=Dhrystone --benchmark_out=${dir}/out.csv
  --benchmark_out_format=csv)
file(READ "${dir}/out.csv" csv)
if(NOT csv MATCHES "\"BM_Dhrystone/copies:2/manual_time_p5\",2,[0-9.]+,[0-9.]+,ms,,,\"Dhrystones/s\",,,[0-9.e+]+\n")
  message(SEND_ERROR "out_file_written: the CSV file lacks a p5 row with its rate:\n${csv}")
endif()

# A copy that leaves a wrong state, crashes or hangs fails the run, named,
# and leaves no process behind; so does a harness that is killed.
set(ENV{PELMORA_BENCH_SPOIL} state)
expect(wrong_state 1 "ERROR OCCURRED: 'copy 2 of 2: wrong state after the run: Int_Glob is 6, expected 5'"
  PROGRAM "${SPOILED}" ARGS ${short} --benchmark_filter=Dhrystone --copies=2)
set(ENV{PELMORA_BENCH_SPOIL} crash)
expect(copy_crashes 1 "ERROR OCCURRED: 'copy 2 of 2 crashed: signal 11 "
  PROGRAM "${SPOILED}" ARGS ${short} --benchmark_filter=Dhrystone --copies=2)
set(ENV{PELMORA_BENCH_SPOIL} hang)
expect(copy_hangs 1 "ERROR OCCURRED: 'copy 3 of 3 hung: its call did not finish within 1 s'"
  PROGRAM "${SPOILED}" ARGS ${short} --benchmark_filter=Dhrystone --copies=3 --copy_time_limit=1)
no_copy_left(copy_hangs "${SPOILED}")
# Killed alone (timeout --foreground signals the harness, not its children),
# with its output in a file that no copy left behind could hold open.
execute_process(COMMAND timeout --foreground -s KILL 2 "${SPOILED}" ${short} --benchmark_filter=Dhrystone --copies=3
                RESULT_VARIABLE rc OUTPUT_FILE "${dir}/killed.txt" ERROR_FILE "${dir}/killed.txt")
if(NOT rc EQUAL 137)
  message(SEND_ERROR "harness_killed: exit status ${rc}, expected 137 (128 + SIGKILL)")
endif()
no_copy_left(harness_killed "${SPOILED}")
unset(ENV{PELMORA_BENCH_SPOIL})
# Unspoiled, the same build passes: the spoil is in the environment alone.
expect(spoiled_build_unspoiled 0 "BM_Dhrystone/copies:2: [0-9]+ Dhrystones/s"
  PROGRAM "${SPOILED}" ARGS ${short} --benchmark_filter=Dhrystone --copies=1,2)

# The software arithmetic leaves Whetstone's bits as x87 does, and the
# summary gives its ratio to x87.
if(SOFTWARE)
  expect(software_beside_x87 0
    "BM_Whetstone_software/copies:1 \\(software extended[^)]*\\) takes [0-9.]+ times as long as BM_Whetstone/copies:1 \\(x87 extended\\)\nBM_Whetstone_portable/copies:1 \\(software extended, wide integers in 32-bit limbs\\) takes"
    PROGRAM "${SOFTWARE}" ARGS ${short} --benchmark_filter=Whetstone --copies=1)
endif()

file(REMOVE_RECURSE "${dir}")
