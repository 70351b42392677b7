# Builds a user's file that includes every public header and calls the
# whole interface, with the warnings of a careful user's project as
# errors: the headers must give none in the user's own build.  Optimised,
# so that the warnings of the optimiser's analyses are seen too.
set(compile ${CXX} -std=c++20 -O2 -c -o ${OBJECT} -Wall -Wextra -Wpedantic -Wconversion
  -Wsign-conversion -Wshadow -Werror -fno-diagnostics-color -I${INCLUDE} ${SOURCE})
execute_process(COMMAND ${compile} RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the headers give warnings in a user's file:\n${out}${err}")
endif()
