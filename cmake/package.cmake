# The Debian packages: `cpack -G DEB` in a build configured with both
# libraries (the preset "package": shared and static, installed into /usr)
# makes one package of each install component, as Debian splits a
# library:
#   libklvlib1     runtime  libKLVLIB.so.1, what a program linked with it
#                           needs at run time
#   libklvlib-dev  dev      the headers, libKLVLIB.a, the libKLVLIB.so link,
#                           the CMake package, klvlib.pc and the manual;
#                           depends on libklvlib1 of the same version
#   klvlib-tools   tools    CMDPROBE, TEMPROBE, SPECPROBE and their manual
#                           pages; depends on libklvlib1
# Each carries /usr/share/doc/PACKAGE/copyright (machine-readable, made
# from LICENSE) and changelog.gz (Debian's format: these are native
# packages, versioned as the project is).  Binaries are stripped; the
# dependencies on libc6 and libstdc++6 are worked out by dpkg-shlibdeps
# (Debian's dpkg-dev); libklvlib1 tells others of its library (a shlibs
# file, for the packages of programs linked with it) and has the loader's
# cache brought up to date by dpkg's ldconfig trigger, with no maintainer
# scripts.  The preset puts the manual in /usr/share/doc/libklvlib-dev.
set(CPACK_PACKAGE_NAME klvlib)
set(CPACK_PACKAGE_VENDOR "KLVLIB maintainers")
set(CPACK_PACKAGE_CONTACT "KLVLIB maintainers <maintainers@users.noreply.c-seed-00f9a355.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
if(KLV_BUILD_PROGRAMS)
  list(APPEND CPACK_COMPONENTS_ALL tools)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE klvlib)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Each description: a summary, what KLVLIB is, what the package holds.
set(klv_about "KLVLIB turns what a user types into typed values: small scanners, file
specifications completed from defaults, a template matcher and a
command-line parser that prompts for missing files.")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libklvlib1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "input-decoding library (shared library)
${klv_about}

This package holds the shared library.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libklvlib-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libklvlib1 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEV_DESCRIPTION "input-decoding library (development files)
${klv_about}

This package holds what a program is built with: the C and C++ headers,
the static library, the link to the shared one, the CMake package,
klvlib.pc and the manual.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME klvlib-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libklvlib1 (>= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "input-decoding library (programs)
${klv_about}

This package holds the programs CMDPROBE, TEMPROBE and SPECPROBE, which
show the library at work by hand.")
# dpkg-shlibdeps meets libKLVLIB.so.1 in the programs, a library of no
# installed package: it is libklvlib1's, named above.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${PROJECT_BINARY_DIR}/_CPack_Packages/Linux/DEB/${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-Linux/runtime/usr/${CMAKE_INSTALL_LIBDIR})

# What every package carries under /usr/share/doc/PACKAGE, made here and
# installed only when a component is installed on its own, as cpack does
# (EXCLUDE_FROM_ALL): a plain `cmake --install` has the manual instead.
set(klv_debian ${PROJECT_BINARY_DIR}/debian)
# The copyright file, in Debian's machine-readable format, from LICENSE:
# its "Copyright (c) ..." line and the licence text under it.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE klv_license)
if(NOT klv_license MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.*)$")
  message(FATAL_ERROR "LICENSE: not the MIT licence with one \"Copyright (c)\" line")
endif()
set(klv_holder "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n+$" "" klv_terms "${CMAKE_MATCH_2}")
string(REGEX REPLACE "\n\n" "\n.\n" klv_terms "${klv_terms}")
string(REPLACE "\n" "\n " klv_terms " ${klv_terms}")
file(WRITE ${klv_debian}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: KLVLIB
Upstream-Contact: ${CPACK_PACKAGE_CONTACT}

Files: *
Copyright: ${klv_holder}
License: Expat

License: Expat
${klv_terms}
")
# The changelog: one entry for this version, which points to the
# project's own CHANGELOG.md; dated by SOURCE_DATE_EPOCH when it is set
# (a reproducible build), else when the build is configured.
string(TIMESTAMP klv_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${klv_debian}/changelog
"klvlib (${PROJECT_VERSION}) unstable; urgency=medium

  * KLVLIB ${PROJECT_VERSION}: what changed is in CHANGELOG.md, in
    ${CMAKE_INSTALL_FULL_DOCDIR}.

 -- ${CPACK_PACKAGE_CONTACT}  ${klv_date}
")
find_program(KLV_GZIP gzip)
mark_as_advanced(KLV_GZIP)
if(KLV_GZIP)
  execute_process(COMMAND ${KLV_GZIP} -9nc ${klv_debian}/changelog
                  OUTPUT_FILE ${klv_debian}/changelog.gz RESULT_VARIABLE klv_rc)
endif()
if(NOT KLV_GZIP OR NOT klv_rc EQUAL 0)
  message(STATUS "KLVLIB: gzip not found, the Debian packages cannot be made")
endif()
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} c)
  install(FILES ${klv_debian}/copyright ${klv_debian}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${c}_PACKAGE_NAME}
          COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()
# dpkg runs ldconfig once, after all packages are unpacked, for a package
# whose control files activate its ldconfig trigger (cmake/debian/triggers).
# cpack would also write a postinst and a postrm that call ldconfig
# themselves (lintian: maintscript-calls-ldconfig): naming those scripts
# among the control files keeps it from writing them, and as they do not
# exist none is shipped (cpack notes each as a "missing file").
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/cmake/debian/triggers
    ${klv_debian}/none/postinst ${klv_debian}/none/postrm)

# Checked when cpack runs: a package from a build of one library only
# would lack the other.
configure_file(${CMAKE_CURRENT_LIST_DIR}/package_check.cmake.in
               ${PROJECT_BINARY_DIR}/KLVLIBPackageCheck.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/KLVLIBPackageCheck.cmake)
include(CPack)
