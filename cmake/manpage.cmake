# Writes the manual page of a program from what it says to --help, so the
# page never drifts from the program:
#   cmake -DPROGRAM=path -DNAME=CMDPROBE -DVERSION=1.0.0 -DDOCDIR=/usr/share/doc/klvlib
#         -DOUTPUT=CMDPROBE.1 [-DGZIP=path] -P manpage.cmake
# The help's first line, "NAME VERSION - what it does", gives the NAME
# section; its "Usage:" lines the SYNOPSIS; the rest, kept as the program
# lays it out, the DESCRIPTION.  With GZIP the page is compressed as
# OUTPUT.gz, with no name or time stamp in it.
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR help STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} --help failed (${rc})")
endif()

# Text as roff reads it literally: a backslash is \e, a minus \-, and a
# line that starts with a dot or a quote is not a request.
function(roff_text out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

string(REGEX REPLACE "\n+$" "" help "${help}")
string(FIND "${help}" "\n" eol)
string(SUBSTRING "${help}" 0 ${eol} first)
string(SUBSTRING "${help}" ${eol} -1 rest)
if(NOT first MATCHES "^${NAME} [^ ]+ - (.+)$")
  message(FATAL_ERROR "${NAME} --help does not begin with \"${NAME} VERSION - ...\": ${first}")
endif()
roff_text(what "${CMAKE_MATCH_1}")

# The usage lines ("Usage: ..." and the lines indented under it), then the rest.
if(NOT rest MATCHES "\nUsage: ([^\n]*(\n       [^\n]*)*)\n(.*)$")
  message(FATAL_ERROR "${NAME} --help has no \"Usage:\" lines")
endif()
set(usage "${CMAKE_MATCH_1}")
set(description "${CMAKE_MATCH_3}")
string(REGEX REPLACE "\n +" "\n" usage "${usage}")
roff_text(usage "${usage}")
string(REPLACE "\n" "\n.br\n" usage "${usage}")
string(REGEX REPLACE "^\n+" "" description "${description}")
roff_text(description "${description}")
roff_text(docdir "${DOCDIR}")

file(WRITE ${OUTPUT} ".TH ${NAME} 1 \"\" \"KLVLIB ${VERSION}\" \"User Commands\"
.SH NAME
${NAME} \\- ${what}
.SH SYNOPSIS
.nf
${usage}
.fi
.SH DESCRIPTION
.nf
${description}
.fi
.SH SEE ALSO
The manual of the programs, ${docdir}/docs/programs.md.
")
if(GZIP)
  execute_process(COMMAND ${GZIP} -9nc ${OUTPUT} OUTPUT_FILE ${OUTPUT}.gz RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${GZIP} failed on ${OUTPUT}")
  endif()
endif()
