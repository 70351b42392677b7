# The version has one home, the macros of include/klvlib.h; the project, the
# CMake package and klvlib.pc take it from there.  Sets KLV_HEADER_VERSION.
set(klv_header ${CMAKE_CURRENT_LIST_DIR}/../include/klvlib.h)
file(READ ${klv_header} klv_header_text)
set(KLV_HEADER_VERSION "")
foreach(part MAJOR MINOR PATCH)
  if(NOT klv_header_text MATCHES "\n#define KLVLIB_VERSION_${part} ([0-9]+)\n")
    message(FATAL_ERROR "${klv_header}: no KLVLIB_VERSION_${part}")
  endif()
  list(APPEND KLV_HEADER_VERSION ${CMAKE_MATCH_1})
endforeach()
list(JOIN KLV_HEADER_VERSION "." KLV_HEADER_VERSION)
if(NOT klv_header_text MATCHES "\n#define KLVLIB_VERSION_STRING \"([^\"]*)\"\n"
   OR NOT CMAKE_MATCH_1 STREQUAL KLV_HEADER_VERSION)
  message(FATAL_ERROR "${klv_header}: KLVLIB_VERSION_STRING is not \"${KLV_HEADER_VERSION}\"")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${klv_header})
