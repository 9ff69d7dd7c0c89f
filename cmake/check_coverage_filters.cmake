# Checks that the branch coverage (.ci/coverage) reports every folder of the
# program's own code: gcovr reports only what its --filter options name, so
# a folder left out of them would never fail the coverage, however few of
# its branches the tests take. The program's folders are found, not listed:
# every top-level folder of the source tree that holds C++ code, except
#   tests/  the tests themselves;
#   bench/  the harness, which its own tests check (label bench), not the
#           coverage builds' tests;
#   web/    the page, built for WebAssembly alone;
# and hidden folders and build trees. A filter that names no such folder
# fails too. Run as
#   cmake -DSCRIPT=.ci/coverage -DROOT=<source tree> -P cmake/check_coverage_filters.cmake
cmake_minimum_required(VERSION 3.25)
set(not_the_program tests bench web)

foreach(variable SCRIPT ROOT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "coverage filters: ${variable} not given")
  endif()
endforeach()
file(READ "${SCRIPT}" script)
string(REGEX MATCHALL "--filter[ =]+['\"]?[^'\" ]+" filter_options "${script}")
set(filters)
foreach(option IN LISTS filter_options)
  string(REGEX REPLACE "^--filter[ =]+['\"]?" "" folder "${option}")
  string(REGEX REPLACE "/+$" "" folder "${folder}")
  list(APPEND filters "${folder}")
endforeach()

file(GLOB children LIST_DIRECTORIES true RELATIVE "${ROOT}" "${ROOT}/*")
set(folders)
foreach(child IN LISTS children)
  if(NOT IS_DIRECTORY "${ROOT}/${child}" OR child MATCHES "^\\." OR child IN_LIST not_the_program)
    continue()
  endif()
  file(GLOB caches "${ROOT}/${child}/CMakeCache.txt" "${ROOT}/${child}/*/CMakeCache.txt")
  if(caches)
    continue()
  endif()
  file(GLOB_RECURSE code "${ROOT}/${child}/*.cpp" "${ROOT}/${child}/*.h")
  if(code)
    list(APPEND folders "${child}")
  endif()
endforeach()

set(faults)
foreach(folder IN LISTS folders)
  if(NOT folder IN_LIST filters)
    list(APPEND faults "${folder}/ holds the program's code, and ${SCRIPT} has no --filter for it")
  endif()
endforeach()
foreach(folder IN LISTS filters)
  if(NOT folder IN_LIST folders)
    list(APPEND faults "${SCRIPT}'s --filter '${folder}/' names no folder of the program's code")
  endif()
endforeach()
if(faults)
  list(JOIN faults "\n" faults)
  # Not message(FATAL_ERROR), which would wrap the lines.
  message("${faults}")
  message(FATAL_ERROR "coverage filters: not every folder of the program's code, or not only those")
endif()
list(JOIN folders ", " folders)
message(STATUS "${SCRIPT} reports every folder of the program's code: ${folders}")
