# Installs klvlib.pc.  Its prefix is the one the install is made to,
# written out when installing (so `cmake --install --prefix DIR` and a
# package's /usr both get their own), and its directories are plain
# paths under it: pkg-config gives flags such as -I/usr/include, without
# "../..".  A directory configured as an absolute path is written as it is.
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
# The prefix stays a placeholder until the install names it.
set(KLV_PC_PREFIX "@KLV_INSTALL_PREFIX@")
configure_file(${CMAKE_CURRENT_LIST_DIR}/klvlib.pc.in ${PROJECT_BINARY_DIR}/klvlib.pc.in @ONLY)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(klv_pc_dest "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
else()
  set(klv_pc_dest "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig")
endif()
install(CODE "
  set(KLV_INSTALL_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${PROJECT_BINARY_DIR}/klvlib.pc.in\" \"${PROJECT_BINARY_DIR}/klvlib.pc\" @ONLY)
  file(INSTALL DESTINATION \"${klv_pc_dest}\" TYPE FILE FILES \"${PROJECT_BINARY_DIR}/klvlib.pc\")
" COMPONENT dev)
