# Compiles one program twice: as written it must build, and with
# KLV_BREAK defined it must fail with exactly one error, whose diagnostic
# names the reason and the template column given on its
# "// expect: REASON COLUMN" line: the class
# klv::template_error<klv::Errc::REASON, COLUMN> that the error comes from.
# So the program fails for that reason, at that column, and for no other.
# A misuse of a match (a field past the last, say) has instead a line
# "// expect-constraint: NAME": its one error names the constraint NAME.
# A call that is deleted (one on a temporary string, whose result would
# view freed memory) has "// expect-deleted: NAME": its one error is the
# use of the deleted function NAME.
file(STRINGS ${SOURCE} expect REGEX "^// expect(-constraint|-deleted)?: ")
set(deleted "")
if(expect MATCHES "^// expect: ([a-z_]+) ([0-9]+)$")
  set(reason ${CMAKE_MATCH_1})
  set(column ${CMAKE_MATCH_2})
  set(named "template_error<klv::Errc::${reason}, ${column}>")
elseif(expect MATCHES "^// expect-constraint: ([A-Za-z_]+)$")
  set(named "${CMAKE_MATCH_1}")
elseif(expect MATCHES "^// expect-deleted: ([A-Za-z_]+)$")
  set(named "${CMAKE_MATCH_1}")
  set(deleted "error:[^\n]*deleted (member )?function[^\n]*${CMAKE_MATCH_1}")
else()
  message(FATAL_ERROR "${SOURCE} has no '// expect: REASON COLUMN' line")
endif()
set(compile ${CXX} -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Werror
  -fno-diagnostics-color -I${INCLUDE} ${SOURCE})

execute_process(COMMAND ${compile} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the sound form of ${SOURCE} does not build:\n${err}")
endif()

execute_process(COMMAND ${compile} -DKLV_BREAK RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "${SOURCE} with KLV_BREAK builds; it must not")
endif()
string(FIND "${err}" "${named}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${SOURCE} fails, but its diagnostic does not name '${named}':\n${err}")
endif()
if(deleted AND NOT err MATCHES "${deleted}")
  message(FATAL_ERROR "${SOURCE} fails, but not at the deleted function '${named}':\n${err}")
endif()
# (The lines, with the list separator ";" of CMake taken out of them.)
string(REPLACE ";" "," lines "${err}")
string(REGEX MATCHALL "[^\n]*error:[^\n]*" errors "${lines}")
list(LENGTH errors count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "${SOURCE} fails with ${count} errors, not one:\n${err}")
endif()
