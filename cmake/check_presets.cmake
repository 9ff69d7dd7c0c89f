# Checks that CMakePresets.json cannot drift: every preset that bears a
# workflow's name, of any kind, shows the workflow's display name if it has
# one, and each workflow ends with a preset of its own. Run as
#   cmake -DPRESETS=CMakePresets.json -P cmake/check_presets.cmake
file(READ ${PRESETS} json)

# The display name of the preset called NAME in KIND, or "" if it has none
# (or there is no such preset).
function(display_name kind name out)
  set(${out} "" PARENT_SCOPE)
  string(JSON count ERROR_VARIABLE missing LENGTH "${json}" ${kind})
  if(missing)
    return()
  endif()
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON this GET "${json}" ${kind} ${i} name)
    if(this STREQUAL name)
      string(JSON shown ERROR_VARIABLE none GET "${json}" ${kind} ${i} displayName)
      if(NOT none)
        set(${out} "${shown}" PARENT_SCOPE)
      endif()
      return()
    endif()
  endforeach()
endfunction()

set(faults 0)
string(JSON workflows LENGTH "${json}" workflowPresets)
math(EXPR last "${workflows} - 1")
foreach(w RANGE ${last})
  string(JSON name GET "${json}" workflowPresets ${w} name)
  string(JSON shown GET "${json}" workflowPresets ${w} displayName)
  # A workflow may configure and build a preset it shares with another (the
  # long sweeps use the test build), but its own name's presets, of every
  # kind, show what it shows.
  foreach(kind configure build test)
    display_name(${kind}Presets ${name} kind_shown)
    if(kind_shown AND NOT kind_shown STREQUAL shown)
      message(SEND_ERROR "workflow ${name} is shown as \"${shown}\", its ${kind} preset as \"${kind_shown}\"")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
  # Its last step is its own, so that its name says what it runs.
  string(JSON steps LENGTH "${json}" workflowPresets ${w} steps)
  math(EXPR last_step "${steps} - 1")
  string(JSON type GET "${json}" workflowPresets ${w} steps ${last_step} type)
  string(JSON step GET "${json}" workflowPresets ${w} steps ${last_step} name)
  if(NOT step STREQUAL name)
    message(SEND_ERROR "workflow ${name} ends with the ${type} preset ${step}, not one of its own")
    math(EXPR faults "${faults} + 1")
  endif()
endforeach()
if(faults EQUAL 0)
  message(STATUS "${workflows} workflow presets agree with their presets")
endif()
