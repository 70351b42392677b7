# Compiles one program twice: as written it must build, and with
# KLV_BREAK defined it must fail with a diagnostic that names the reason
# given on its "// expect: REASON" line.  So the program fails for that
# reason and for no other.
file(STRINGS ${SOURCE} expect REGEX "^// expect: ")
if(NOT expect)
  message(FATAL_ERROR "${SOURCE} has no '// expect: REASON' line")
endif()
string(REPLACE "// expect: " "" reason "${expect}")
set(compile ${CXX} -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Werror -I${INCLUDE} ${SOURCE})

execute_process(COMMAND ${compile} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the sound form of ${SOURCE} does not build:\n${err}")
endif()

execute_process(COMMAND ${compile} -DKLV_BREAK RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "${SOURCE} with KLV_BREAK builds; it must not")
endif()
string(FIND "${err}" "${reason}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${SOURCE} fails, but its diagnostic does not name '${reason}':\n${err}")
endif()
