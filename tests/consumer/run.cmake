# Installs the build into a scratch prefix, then builds and runs a small
# consumer against it: once through find_package, once through pkg-config.
file(REMOVE_RECURSE ${WORK_DIR})
set(PREFIX ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX})
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${PREFIX})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/consumer_c)
run(${WORK_DIR}/build/consumer_cxx)

find_program(PKG_CONFIG pkg-config REQUIRED)
file(GLOB_RECURSE PC_FILE ${PREFIX}/*/klvlib.pc)
get_filename_component(PC_DIR ${PC_FILE} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${PC_DIR})
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs klvlib
                OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know klvlib")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
run(cc ${SOURCE_DIR}/main.c ${flags} -o ${WORK_DIR}/consumer_pc)
run(${WORK_DIR}/consumer_pc)
run(c++ -std=c++20 ${SOURCE_DIR}/main.cpp ${flags} -o ${WORK_DIR}/consumer_pc_cxx)
run(${WORK_DIR}/consumer_pc_cxx)

# The README's example program builds through pkg-config and prints what
# its comment promises.
file(READ ${README} readme)
string(REGEX MATCH "```c\n([^`]*)```" block "${readme}")
if(NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "no C example in ${README}")
endif()
file(WRITE ${WORK_DIR}/readme_example.c "${CMAKE_MATCH_1}")
run(cc ${WORK_DIR}/readme_example.c ${flags} -o ${WORK_DIR}/readme_example)
execute_process(COMMAND ${WORK_DIR}/readme_example OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "12 34\n")
  message(FATAL_ERROR "README example printed '${out}' (exit ${rc})")
endif()
