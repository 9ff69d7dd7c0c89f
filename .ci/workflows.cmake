# The workflows CI runs, as CMakePresets.json marks them: each workflow
# preset carries "vendor": {"pelmora/ci": MARK}, MARK being
#   {"by": "run"}       .ci/run runs it as it is;
#   {"by": "cross"}     .ci/cross runs it (under an emulator);
#   {"by": "coverage"}  .ci/coverage runs it and reports its branches;
#   {"by": "none"}      CI does not run it;
# and optionally "processor": "x86_64" (only on a build machine whose
# `uname -m` says that) and, for "run", "then": [{"program": PATH,
# "arguments": [...], "processor": ...}, ...], programs of the workflow's
# build (PATH relative to its build folder) that CI runs after it with
# those arguments.
#
#   cmake -DPRESETS=CMakePresets.json -DBY=run -DPROCESSOR=x86_64 -P .ci/workflows.cmake
# prints the workflows marked BY for that processor, one a line, in the
# file's order;
#   cmake -DPRESETS=CMakePresets.json -DTHEN=bench -DPROCESSOR=x86_64 -P .ci/workflows.cmake
# prints the programs to run after workflow THEN, one a line: the path
# from the source folder, then each argument, separated by tabs.
# A workflow without a mark, or a mark this file does not know, is an error,
# so that no workflow drops out of CI unseen (cmake/check_selections.cmake
# checks the same marks in the tests).

# pelmora_ci_marks(JSON OUT): checks every workflow's mark in JSON (the
# presets file's text); OUT is the list of its faults, each a sentence.
function(pelmora_ci_marks json out)
  set(faults "")
  string(JSON count ERROR_VARIABLE none LENGTH "${json}" workflowPresets)
  if(none)
    set(count 0)
  endif()
  set(w 0)
  while(w LESS count)
    string(JSON name GET "${json}" workflowPresets ${w} name)
    string(JSON mark ERROR_VARIABLE missing GET "${json}" workflowPresets ${w} vendor pelmora/ci)
    if(missing)
      list(APPEND faults "workflow ${name} has no CI mark (vendor pelmora/ci)")
    else()
      string(JSON by ERROR_VARIABLE no_by GET "${mark}" by)
      if(no_by OR NOT by MATCHES "^(run|cross|coverage|none)$")
        list(APPEND faults "workflow ${name}'s CI mark has no \"by\" of run, cross, coverage or none")
      endif()
      string(JSON keys LENGTH "${mark}")
      set(k 0)
      while(k LESS keys)
        string(JSON key MEMBER "${mark}" ${k})
        if(NOT key MATCHES "^(by|processor|then)$")
          list(APPEND faults "workflow ${name}'s CI mark has an unknown field \"${key}\"")
        endif()
        math(EXPR k "${k} + 1")
      endwhile()
      string(JSON then_count ERROR_VARIABLE no_then LENGTH "${mark}" then)
      if(NOT no_then AND NOT by STREQUAL "run")
        list(APPEND faults "workflow ${name}'s CI mark has programs to run after it, but CI does not run it")
      elseif(NOT no_then)
        set(t 0)
        while(t LESS then_count)
          string(JSON program ERROR_VARIABLE no_program GET "${mark}" then ${t} program)
          # A program of the build, named as a path inside its folder.
          if(no_program OR program MATCHES "^/|(^|/)\\.\\.(/|$)|[\t\n]" OR program STREQUAL "")
            list(APPEND faults "workflow ${name}'s CI mark runs a program that is not a path inside its build folder")
          endif()
          string(JSON arguments ERROR_VARIABLE no_arguments LENGTH "${mark}" then ${t} arguments)
          if(no_arguments)
            set(arguments 0)
          endif()
          set(a 0)
          while(a LESS arguments)
            string(JSON argument GET "${mark}" then ${t} arguments ${a})
            if(argument MATCHES "[\t\n]")
              list(APPEND faults "workflow ${name}'s CI mark has an argument with a tab or a line end")
            endif()
            math(EXPR a "${a} + 1")
          endwhile()
          math(EXPR t "${t} + 1")
        endwhile()
      endif()
    endif()
    math(EXPR w "${w} + 1")
  endwhile()
  set(${out} "${faults}" PARENT_SCOPE)
endfunction()

# pelmora_ci_for(MARK PROCESSOR OUT): whether a mark (or a program of its
# "then") applies on PROCESSOR.
function(pelmora_ci_for mark processor out)
  string(JSON only ERROR_VARIABLE anywhere GET "${mark}" processor)
  if(anywhere OR only STREQUAL processor)
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()

if(NOT CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  return()
endif()

file(READ ${PRESETS} json)
pelmora_ci_marks("${json}" faults)
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "${PRESETS}:\n  ${text}")
endif()
string(JSON count LENGTH "${json}" workflowPresets)
set(w 0)
while(w LESS count)
  string(JSON name GET "${json}" workflowPresets ${w} name)
  string(JSON mark GET "${json}" workflowPresets ${w} vendor pelmora/ci)
  string(JSON by GET "${mark}" by)
  pelmora_ci_for("${mark}" "${PROCESSOR}" here)
  if(DEFINED BY AND by STREQUAL BY AND here)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${name}")
  elseif(DEFINED THEN AND name STREQUAL THEN)
    string(JSON build ERROR_VARIABLE none GET "${json}" workflowPresets ${w} steps 0 name)
    string(JSON then_count ERROR_VARIABLE no_then LENGTH "${mark}" then)
    set(t 0)
    while(NOT no_then AND t LESS then_count)
      string(JSON entry GET "${mark}" then ${t})
      pelmora_ci_for("${entry}" "${PROCESSOR}" entry_here)
      if(entry_here)
        string(JSON program GET "${entry}" program)
        # The presets' build folder, build/<configure preset>.
        set(line "build/${build}/${program}")
        string(JSON arguments ERROR_VARIABLE no_arguments LENGTH "${entry}" arguments)
        set(a 0)
        while(NOT no_arguments AND a LESS arguments)
          string(JSON argument GET "${entry}" arguments ${a})
          string(APPEND line "\t${argument}")
          math(EXPR a "${a} + 1")
        endwhile()
        execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${line}")
      endif()
      math(EXPR t "${t} + 1")
    endwhile()
  endif()
  math(EXPR w "${w} + 1")
endwhile()
