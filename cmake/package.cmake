# The Debian package: `cpack -G DEB` in a build configured with both
# libraries (the preset "package": shared and static, installed into /usr).
# It holds what `cmake --install` installs: both libraries, every public
# header (klv/ and klv/detail/ too), the programs, the CMake package,
# klvlib.pc and the manual.  Its version is the project's; its
# dependencies are worked out from the binaries by dpkg-shlibdeps
# (Debian's dpkg-dev).
set(CPACK_PACKAGE_NAME klvlib)
set(CPACK_PACKAGE_VENDOR "KLVLIB maintainers")
set(CPACK_PACKAGE_CONTACT "KLVLIB maintainers <maintainers@users.noreply.c-seed-00f9a355.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "input-decoding library: scanners, file specifications, templates, command lines")
set(CPACK_PACKAGE_DESCRIPTION
    "KLVLIB turns what a user types into typed values: small scanners, file\n"
    "specifications completed from defaults, a template matcher and a\n"
    "command-line parser that prompts for missing files.  This package holds\n"
    "the static and shared libraries, the C and C++ headers, the CMake\n"
    "package, klvlib.pc, the programs CMDPROBE, TEMPROBE and SPECPROBE, and\n"
    "the manual.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs need the package's own shared library: dpkg-shlibdeps finds
# it in the package, and the package tells others of it (its shlibs file).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# Checked when cpack runs: a package from a build of one library only
# would lack the other.
configure_file(${CMAKE_CURRENT_LIST_DIR}/package_check.cmake.in
               ${PROJECT_BINARY_DIR}/KLVLIBPackageCheck.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/KLVLIBPackageCheck.cmake)
include(CPack)
