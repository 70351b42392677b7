# The library's C calls run the library's own code: no function in
# namespace klv is defined both by the library and by a user's file that
# made its own copies of the headers' internals (user.cpp, built at -O0),
# so the linker cannot keep the user's copy for the library's calls.  Then
# the program runs, and the C calls and the C++ templates agree.
#   -DNM=<nm> -DLIBRARY=<the static library> -DOBJECTS=<user.cpp's objects> -DPROGRAM=<it, linked>
cmake_minimum_required(VERSION 3.25)

function(defined_symbols out)
  execute_process(COMMAND ${NM} -g --defined-only ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE text
                  ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} fails on ${ARGN}")
  endif()
  # "address type name" lines: the names that mention namespace klv.
  string(REGEX MATCHALL "[^\n]+" lines "${text}")
  set(names "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] (_Z[^ ]*3klv[^ ]*)$")
      list(APPEND names ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

defined_symbols(library ${LIBRARY})
defined_symbols(user ${OBJECTS})
# The user's file must hold its own template compiler, or the test shows
# nothing.
set(compilers ${user})
list(FILTER compilers INCLUDE REGEX "7Compile")
if(NOT compilers)
  message(FATAL_ERROR "the user's file defines no template compiler of its own")
endif()
set(shared "")
foreach(name IN LISTS user)
  if(name IN_LIST library)
    list(APPEND shared ${name})
  endif()
endforeach()
if(shared)
  string(REPLACE ";" "\n  " shared "${shared}")
  message(FATAL_ERROR "the library and a user's file both define:\n  ${shared}")
endif()

execute_process(COMMAND ${PROGRAM} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} fails:\n${err}")
endif()
