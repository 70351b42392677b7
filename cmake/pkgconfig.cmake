# Writes klvlib.pc into the build tree.  It finds the installed prefix from
# its own place (${pcfiledir}, walking up as many levels as the library
# directory has, e.g. three for lib/x86_64-linux-gnu/pkgconfig), so an
# installed tree may be moved; a directory configured as an absolute path
# is written as it is.
set(klv_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${klv_pc_dir}")
  set(KLV_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH klv_up /prefix/${klv_pc_dir} /prefix)
  string(REGEX REPLACE "/$" "" klv_up "${klv_up}")
  set(KLV_PC_PREFIX "\${pcfiledir}/${klv_up}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(KLV_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(KLV_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
# A static library brings the C++ runtime it needs; a shared one links it.
set(klv_libs "Libs: -L\${libdir} -lKLVLIB")
if(BUILD_SHARED_LIBS)
  string(APPEND klv_libs "\nLibs.private: -lstdc++ -lm")
else()
  string(APPEND klv_libs " -lstdc++ -lm")
endif()
set(KLV_PC_LIBS "${klv_libs}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/klvlib.pc.in ${PROJECT_BINARY_DIR}/klvlib.pc @ONLY)
