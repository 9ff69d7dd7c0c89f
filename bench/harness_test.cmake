# pelmora-bench on short flag sets: the flags it is given hold, the rates it
# prints are a run's work over the row's own time, and its exit status says
# what went wrong. Run by CTest as
#   cmake -DBENCH=... -DSPOILED=... [-DSOFTWARE=...] -DWORK=dir -P harness_test.cmake
cmake_minimum_required(VERSION 3.25)

string(RANDOM LENGTH 10 tag)
set(dir "${WORK}/harness_test_${tag}")
file(MAKE_DIRECTORY "${dir}")
set(failed FALSE)
set(short --benchmark_repetitions=2 --benchmark_min_time=0.05)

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

# The user's repetitions and minimum time replace the defaults: two
# repetitions of several calls each.
expect(flags_hold 0
  "BM_Dhrystone/real_time +[0-9.]+ ms +[0-9.]+ ms +([2-9]|[1-9][0-9]+) rate=[0-9.]+[kM]? Dhrystones/s\n.*BM_Dhrystone/real_time_p5 +[0-9.]+ ms +[0-9.]+ ms +2 rate=.*BM_Whetstone/real_time_p5 .* rate=[0-9.]+[kM]? KWips\n.*To quote.*Contention gauge"
  ARGS ${short} --benchmark_display_aggregates_only=false)

# Without --benchmark_min_time each repetition is one call.
expect(one_call_by_default 0
  "BM_Dhrystone/iterations:1/real_time +[0-9.]+ ms +[0-9.]+ ms +1 rate="
  ARGS --benchmark_repetitions=3 --benchmark_display_aggregates_only=false --benchmark_filter=Dhrystone)

# JSON on standard output stays JSON (the summary goes to standard error),
# and every row with a rate has 300000 Dhrystones over its own time: the min
# and p5 rows too, which Google Benchmark alone would give the slowest rate.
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
    decimal(rate rate_digits rate_exponent)
    decimal(ms ms_digits ms_exponent)
    # rate * ms / 1000, from seven digits of each: 300000 to within one.
    math(EXPR shift "15 - ${rate_exponent} - ${ms_exponent}")
    if(shift LESS 0 OR shift GREATER 18)
      message(SEND_ERROR "json_rates: ${name}: rate ${rate} at ${ms} ms is far from 300000 a run")
      continue()
    endif()
    string(REPEAT "0" ${shift} zeros)
    math(EXPR work "${rate_digits} * ${ms_digits} / 1${zeros}")
    if(work LESS 299999 OR work GREATER 300001)
      message(SEND_ERROR "json_rates: ${name}: rate ${rate} at ${ms} ms is ${work} Dhrystones a run, not 300000")
    endif()
  endforeach()
  if(NOT rated MATCHES "real_time_min" OR NOT rated MATCHES "real_time_p5" OR NOT rated MATCHES "real_time;")
    message(SEND_ERROR "json_rates: rows with a rate: ${rated}")
  endif()
endif()

expect(no_match 1 "Failed to match" ARGS --benchmark_filter=nothing)
expect(unrecognised 2 "unrecognized command-line flag: --no_such_flag" ARGS --no_such_flag)
expect(stdout_full 1 "could not write the results to standard output"
  STDOUT /dev/full ARGS ${short} --benchmark_filter=Dhrystone)
expect(out_file_full 1 "could not write the results to /dev/full"
  ARGS ${short} --benchmark_filter=Dhrystone --benchmark_out=/dev/full)
expect(out_file_written 0 "" ARGS ${short} --benchmark_filter=Dhrystone --benchmark_out=${dir}/out.csv
  --benchmark_out_format=csv)
file(READ "${dir}/out.csv" csv)
if(NOT csv MATCHES "\"BM_Dhrystone/real_time_p5\",2,[0-9.]+,[0-9.]+,ms,,,\"Dhrystones/s\",,,[0-9.e+]+\n")
  message(SEND_ERROR "out_file_written: the CSV file lacks a p5 row with its rate:\n${csv}")
endif()
expect(wrong_state 1 "wrong state after the run: Int_Glob is 6, expected 5"
  PROGRAM "${SPOILED}" ARGS ${short} --benchmark_filter=Dhrystone)

# The software arithmetic leaves Whetstone's bits as x87 does, and the
# summary gives its ratio to x87.
if(SOFTWARE)
  expect(software_beside_x87 0
    "BM_Whetstone_software \\(software extended[^)]*\\) takes [0-9.]+ times as long as BM_Whetstone \\(x87 extended\\)"
    PROGRAM "${SOFTWARE}" ARGS ${short} --benchmark_filter=Whetstone)
endif()

file(REMOVE_RECURSE "${dir}")
