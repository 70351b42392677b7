# The install test.  Installs the build into a scratch prefix and builds
# and runs small consumers against it, through find_package and through
# pkg-config as the README writes it; then builds the project again as a
# shared library with a multiarch library directory, installs it under a
# prefix outside /usr and checks the same, and that the library exports
# exactly the functions of klvlib.h; and that the same build for /usr
# installs programs without a RUNPATH and a klvlib.pc that names /usr.
file(REMOVE_RECURSE ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}")
  endif()
endfunction()

function(require_file path)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "missing: ${path}")
  endif()
endfunction()

# The fenced block right after the README line "<!-- run:NAME -->".
function(readme_block name out)
  file(READ ${PROJECT_DIR}/README.md readme)
  if(NOT readme MATCHES "<!-- run:${name} -->\n```[a-z]*\n([^`]*)```")
    message(FATAL_ERROR "README.md: no block marked run:${name}")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# Builds the consumer project against PREFIX with find_package and runs it.
function(check_package prefix tag)
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/${tag}-consumer -G ${GENERATOR}
      -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
      -DCMAKE_PREFIX_PATH=${prefix})
  run(${CMAKE_COMMAND} --build ${WORK_DIR}/${tag}-consumer)
  run(${WORK_DIR}/${tag}-consumer/consumer_c)
  run(${WORK_DIR}/${tag}-consumer/consumer_cxx)
endfunction()

find_program(PKG_CONFIG pkg-config REQUIRED)

# Through klvlib.pc under PCDIR: its directories exist and hold the header
# and the library, its version is the header's, and the consumer's C and
# C++ programs build with its flags and run.
function(check_pkg_config pcdir tag)
  set(ENV{PKG_CONFIG_PATH} ${pcdir})
  foreach(var includedir libdir)
    execute_process(COMMAND ${PKG_CONFIG} --variable=${var} klvlib
                    OUTPUT_VARIABLE ${var} OUTPUT_STRIP_TRAILING_WHITESPACE)
  endforeach()
  require_file(${includedir}/klvlib.h)
  file(GLOB libs ${libdir}/libKLVLIB.*)
  if(NOT libs)
    message(FATAL_ERROR "klvlib.pc: no library in '${libdir}'")
  endif()
  execute_process(COMMAND ${PKG_CONFIG} --modversion klvlib
                  OUTPUT_VARIABLE pc_version OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT pc_version STREQUAL version)
    message(FATAL_ERROR "klvlib.pc gives version '${pc_version}', klvlib.h '${version}'")
  endif()
  execute_process(COMMAND ${PKG_CONFIG} --cflags --libs klvlib
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config does not know klvlib")
  endif()
  if(flags MATCHES "\\.\\.")
    message(FATAL_ERROR "pkg-config gives a path through '..': ${flags}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run(${C_COMPILER} ${SOURCE_DIR}/main.c ${flags} -o ${WORK_DIR}/${tag}_pc)
  run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir} ${WORK_DIR}/${tag}_pc)
  run(${CXX_COMPILER} -std=c++20 ${SOURCE_DIR}/main.cpp ${flags} -o ${WORK_DIR}/${tag}_pc_cxx)
  run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir} ${WORK_DIR}/${tag}_pc_cxx)
endfunction()

file(READ ${PROJECT_DIR}/include/klvlib.h header)
string(REGEX MATCH "#define KLVLIB_VERSION_STRING \"([^\"]*)\"" _ "${header}")
set(version ${CMAKE_MATCH_1})

# --- The build as it is, installed where the README installs it ($HOME/klv).
set(HOME ${WORK_DIR}/home)
set(PREFIX ${HOME}/klv)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX})
check_package(${PREFIX} build)
check_pkg_config(${PREFIX}/lib/pkgconfig build)

# The README's pkg-config block, run as written, builds its example
# program, which prints what its comment promises.
readme_block(pkg-config pc_block)
file(READ ${PROJECT_DIR}/README.md readme)
if(NOT readme MATCHES "```c\n([^`]*)```")
  message(FATAL_ERROR "README.md: no C example")
endif()
file(WRITE ${WORK_DIR}/readme/main.c "${CMAKE_MATCH_1}")
# (A build configured shared needs the library's directory named to run.)
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=PKG_CONFIG_PATH HOME=${HOME}
                        LD_LIBRARY_PATH=${PREFIX}/lib sh -ec "${pc_block}"
                WORKING_DIRECTORY ${WORK_DIR}/readme OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "12 34\n")
  message(FATAL_ERROR "README's pkg-config block printed '${out}' (exit ${rc})")
endif()

# The same for the README's C++ example and its block, with the
# PKG_CONFIG_PATH that the first block exports.
readme_block(pkg-config-cxx cxx_block)
if(NOT readme MATCHES "```cpp\n([^`]*)```")
  message(FATAL_ERROR "README.md: no C++ example")
endif()
file(WRITE ${WORK_DIR}/readme-cxx/main.cpp "${CMAKE_MATCH_1}")
string(REGEX MATCH "export [^\n]*" export_line "${pc_block}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=PKG_CONFIG_PATH HOME=${HOME}
                        LD_LIBRARY_PATH=${PREFIX}/lib sh -ec "${export_line}\n${cxx_block}"
                WORKING_DIRECTORY ${WORK_DIR}/readme-cxx OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "12 34\n")
  message(FATAL_ERROR "README's C++ block printed '${out}' (exit ${rc})")
endif()

# The manual.
set(doc ${PREFIX}/share/doc/klvlib)
file(GLOB pages RELATIVE ${PROJECT_DIR} ${PROJECT_DIR}/docs/*.md)
foreach(page README.md LICENSE CHANGELOG.md ${pages})
  require_file(${doc}/${page})
endforeach()

# --- A shared library in lib/x86_64-linux-gnu under a prefix outside /usr.
set(PREFIX ${WORK_DIR}/opt/klv)
set(LIBDIR ${PREFIX}/lib/x86_64-linux-gnu)
run(${CMAKE_COMMAND} -S ${PROJECT_DIR} -B ${WORK_DIR}/shared-build -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_BUILD_TYPE=Release -DKLV_WERROR=ON -DKLV_BUILD_TESTS=OFF
    -DBUILD_SHARED_LIBS=ON -DCMAKE_INSTALL_LIBDIR=lib/x86_64-linux-gnu)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/shared-build)
run(${CMAKE_COMMAND} --install ${WORK_DIR}/shared-build --prefix ${PREFIX})
require_file(${LIBDIR}/libKLVLIB.so)
if(EXISTS ${LIBDIR}/libKLVLIB.a)
  message(FATAL_ERROR "a shared build installs a static library")
endif()

# It exports the functions that klvlib.h declares, and nothing else.
# (A declaration starts a line with its return type, e.g. "const char *KLVx(".)
string(REGEX MATCHALL "\n[A-Za-z_][A-Za-z0-9_ *]*[ *](KLV[A-Za-z0-9_]*)\\(" decls "${header}")
set(declared "")
foreach(d IN LISTS decls)
  string(REGEX MATCH "KLV[A-Za-z0-9_]*" name "${d}")
  list(APPEND declared ${name})
endforeach()
execute_process(COMMAND nm -D --defined-only ${LIBDIR}/libKLVLIB.so
                OUTPUT_VARIABLE nm_out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm -D failed on ${LIBDIR}/libKLVLIB.so")
endif()
string(REGEX MATCHALL "[^\n]+" nm_lines "${nm_out}")
set(exported "")
foreach(line IN LISTS nm_lines)
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND exported ${name})
endforeach()
list(SORT declared)
list(SORT exported)
if(NOT declared OR NOT declared STREQUAL exported)
  message(FATAL_ERROR "libKLVLIB.so exports\n  ${exported}\nklvlib.h declares\n  ${declared}")
endif()

# The same CMake package links it; an installed program finds it.
check_package(${PREFIX} shared)
run(${CMAKE_COMMAND} -E chdir ${PROJECT_DIR}/examples
    ${PREFIX}/bin/CMDPROBE test "/list:(errors,sym,width=132)\;")

# klvlib.pc, whatever the library directory.
check_pkg_config(${LIBDIR}/pkgconfig shared)

# --- The same shared build for the prefix /usr, installed into a staging
# directory as a package is: its programs carry no RUNPATH (the library
# lies where the loader looks), and klvlib.pc names /usr.
set(STAGE ${WORK_DIR}/stage)
run(${CMAKE_COMMAND} -S ${PROJECT_DIR} -B ${WORK_DIR}/usr-build -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_BUILD_TYPE=Release -DKLV_BUILD_TESTS=OFF -DBUILD_SHARED_LIBS=ON
    -DCMAKE_INSTALL_PREFIX=/usr)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/usr-build)
run(${CMAKE_COMMAND} -E env DESTDIR=${STAGE} ${CMAKE_COMMAND} --install ${WORK_DIR}/usr-build)
file(GLOB_RECURSE usr_pc ${STAGE}/usr/lib/*/klvlib.pc ${STAGE}/usr/lib/klvlib.pc)
if(NOT usr_pc)
  message(FATAL_ERROR "no klvlib.pc installed under ${STAGE}/usr/lib")
endif()
file(READ "${usr_pc}" pc_text)
if(NOT pc_text MATCHES "(^|\n)prefix=/usr\n")
  message(FATAL_ERROR "${usr_pc} does not name the prefix /usr:\n${pc_text}")
endif()
find_program(READELF readelf REQUIRED)
execute_process(COMMAND ${READELF} -d ${STAGE}/usr/bin/CMDPROBE OUTPUT_VARIABLE dyn RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT dyn MATCHES "libKLVLIB\\.so\\.1")
  message(FATAL_ERROR "readelf -d ${STAGE}/usr/bin/CMDPROBE failed or shows no libKLVLIB.so.1")
endif()
if(dyn MATCHES "R(UN)?PATH[^\n]*")
  message(FATAL_ERROR "a program installed into /usr carries ${CMAKE_MATCH_0}")
endif()
