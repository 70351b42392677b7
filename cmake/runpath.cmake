# Where installed programs look for a shared libKLVLIB.so.  In a library
# directory that the linker searches anyway (/usr/lib/x86_64-linux-gnu,
# /usr/lib, ...) the loader finds it by its cache, so the programs carry
# no RUNPATH; elsewhere they carry one relative to their own place
# ($ORIGIN/../lib, $ORIGIN/../lib/x86_64-linux-gnu, ...), so the installed
# tree may be moved; a library directory configured as an absolute path is
# named as it is.  Sets CMAKE_INSTALL_RPATH (empty: none).
set(CMAKE_INSTALL_RPATH "")
if(BUILD_SHARED_LIBS)
  set(klv_system_dirs ${CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES}
      ${CMAKE_C_IMPLICIT_LINK_DIRECTORIES} ${CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES})
  get_filename_component(klv_full_libdir "${CMAKE_INSTALL_FULL_LIBDIR}" REALPATH)
  set(klv_system_libdir FALSE)
  foreach(dir IN LISTS klv_system_dirs)
    get_filename_component(dir "${dir}" REALPATH)
    if(dir STREQUAL klv_full_libdir)
      set(klv_system_libdir TRUE)
    endif()
  endforeach()
  if(klv_system_libdir)
    set(CMAKE_INSTALL_RPATH "")
  elseif(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(CMAKE_INSTALL_RPATH "${CMAKE_INSTALL_LIBDIR}")
  else()
    file(RELATIVE_PATH klv_bin_to_lib /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
    set(CMAKE_INSTALL_RPATH "$ORIGIN/${klv_bin_to_lib}")
  endif()
endif()
