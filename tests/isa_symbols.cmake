# Run with -P: of the objects in OBJECTS (separated by |), those compiled from an instruction set's source
# (indicators/paths_SET.cpp), listed by NM. Each may define one symbol seen outside it,
# barlines::SET_kernels, its table: anything else external or weak (an inline function, a template
# instance) is a copy compiled for that instruction set, which the linker may pick for every other object,
# the baseline's included.
string(REPLACE "|" ";" objects "${OBJECTS}")
set(checked 0)
foreach(object IN LISTS objects)
  if(NOT object MATCHES "paths_(sse2|avx2|avx512)\\.cpp\\.o(bj)?$")
    continue()
  endif()
  set(set ${CMAKE_MATCH_1})
  execute_process(COMMAND ${NM} -C --defined-only ${object} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} -C --defined-only ${object} failed: ${status}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${listing}")
  set(table no)
  set(stray)
  foreach(line IN LISTS lines)
    # Local symbols (the lower-case kinds but the weak v and w and the unique u) stay inside the object.
    if(NOT line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) (.+)$")
      continue()
    endif()
    set(kind ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    # Type information (which the undefined-behaviour sanitizer emits for the types of functions it checks
    # calls through) and the unwinder's reference to its personality routine (which the thread sanitizer's
    # cleanups bring) are data, the same whatever the instruction set.
    if(kind MATCHES "^[abdgnprst]$" OR name MATCHES "^typeinfo (name )?for " OR name MATCHES "^DW\\.ref\\.")
      continue()
    elseif(name STREQUAL "barlines::${set}_kernels" AND kind MATCHES "^[DR]$")
      set(table yes)
    else()
      list(APPEND stray "${kind} ${name}")
    endif()
  endforeach()
  if(stray OR NOT table)
    list(JOIN stray "\n    " stray)
    message(FATAL_ERROR "${object}: external or weak symbols beyond barlines::${set}_kernels (the table found: ${table}):\n    ${stray}")
  endif()
  math(EXPR checked "${checked} + 1")
endforeach()
if(NOT checked EQUAL 6)
  message(FATAL_ERROR "${checked} objects of instruction-set sources among ${OBJECTS}, not 6")
endif()
message(STATUS "each of the ${checked} objects of the instruction-set sources defines its table alone")
