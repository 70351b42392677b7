# The subproject test.  Copies the source tree (as a user's clone has it)
# and builds a consumer project with KLVLIB inside it, through
# add_subdirectory and through FetchContent (from a git repository made of
# the copy, or from an archive of it where git is missing), each
# configured as though GoogleTest were not installed: both build, run,
# leave KLVLIB's tests out and KLVLIB's cache entries and install
# directories out of the consumer's (its CMakeLists.txt checks those).
# The first leaves the programs out, and KLVLIB's headers are the
# consumer's own include directory (-I); the second asks for the programs
# (KLV_BUILD_PROGRAMS=ON) and takes KLVLIB as SYSTEM, so that its headers
# are a system directory to the consumer (-isystem).  Then configures the
# copy on its own the same way, which works and says that the tests are
# skipped.
file(REMOVE_RECURSE ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}")
  endif()
endfunction()

set(tree ${WORK_DIR}/klvlib)
file(COPY ${PROJECT_DIR}/ DESTINATION ${tree}
     PATTERN .git EXCLUDE PATTERN build EXCLUDE PATTERN build-* EXCLUDE)

set(common -G ${GENERATOR} -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)

# PROGRAMS: whether KLVLIB's programs are built; INCLUDE: the flag that
# names KLVLIB's include directory in the consumer's compile commands.
function(check_consumer tag programs include)
  set(build ${WORK_DIR}/${tag})
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} ${common} -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
      ${ARGN})
  run(${CMAKE_COMMAND} --build ${build})
  run(${build}/consumer_c)
  run(${build}/consumer_cxx)
  file(GLOB_RECURSE tests ${build}/klv_tests ${build}/*/klv_tests)
  if(tests)
    message(FATAL_ERROR "${tag}: KLVLIB built its tests as a subproject")
  endif()
  foreach(prog IN ITEMS CMDPROBE TEMPROBE SPECPROBE)
    file(GLOB_RECURSE built ${build}/${prog})
    if(programs AND NOT built)
      message(FATAL_ERROR "${tag}: ${prog} not built with KLV_BUILD_PROGRAMS=ON")
    elseif(NOT programs AND built)
      message(FATAL_ERROR "${tag}: KLVLIB built ${prog} as a subproject: ${built}")
    endif()
  endforeach()
  file(READ ${build}/compile_commands.json commands)
  string(JSON count LENGTH "${commands}")
  math(EXPR last "${count} - 1")
  set(seen 0)
  foreach(i RANGE ${last})
    string(JSON file GET "${commands}" ${i} file)
    if(NOT file MATCHES "/consumer/main\\.(c|cpp)$")
      continue()
    endif()
    math(EXPR seen "${seen} + 1")
    string(JSON command GET "${commands}" ${i} command)
    foreach(flag IN ITEMS -I -isystem)
      set(named FALSE)
      if(command MATCHES " ${flag} ?[^ ]*/klvlib(-src)?/include( |$)")
        set(named TRUE)
      endif()
      if(flag STREQUAL include AND NOT named OR NOT flag STREQUAL include AND named)
        message(FATAL_ERROR "${tag}: ${file} should name KLVLIB's headers with ${include} "
                "alone:\n${command}")
      endif()
    endforeach()
  endforeach()
  if(NOT seen EQUAL 2)
    message(FATAL_ERROR "${tag}: ${seen} consumer sources in compile_commands.json, not 2")
  endif()
endfunction()

check_consumer(subdirectory OFF -I -DKLVLIB_HOW=subdirectory -DKLVLIB_SOURCE=${tree})
set(fetch fetch ON -isystem -DKLVLIB_SYSTEM=ON -DKLV_BUILD_PROGRAMS=ON)

find_program(GIT git)
if(GIT)
  set(git ${GIT} -C ${tree} -c user.name=klv -c user.email=klv@localhost)
  run(${git} init --quiet)
  run(${git} add --all)
  run(${git} commit --quiet -m tree)
  execute_process(COMMAND ${GIT} -C ${tree} rev-parse HEAD OUTPUT_VARIABLE tag
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  check_consumer(${fetch} -DKLVLIB_HOW=fetch -DKLVLIB_GIT=${tree} -DKLVLIB_TAG=${tag})
else()
  run(${CMAKE_COMMAND} -E chdir ${WORK_DIR} ${CMAKE_COMMAND} -E tar czf klvlib.tar.gz klvlib)
  check_consumer(${fetch} -DKLVLIB_HOW=fetch -DKLVLIB_URL=${WORK_DIR}/klvlib.tar.gz)
endif()

# On its own, without GoogleTest: the configure step works and says so.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${tree} -B ${WORK_DIR}/top ${common}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out MATCHES "tests are skipped")
  message(FATAL_ERROR "configuring without GoogleTest (exit ${rc}):\n${out}${err}")
endif()
