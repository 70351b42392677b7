# The programs' manual pages, section 1, written from their --help when
# they are built (cmake/manpage.cmake) and installed with them, compressed
# where gzip is found (as Debian ships them).
find_program(KLV_GZIP gzip)
mark_as_advanced(KLV_GZIP)
set(klv_man_dir ${PROJECT_BINARY_DIR}/man)
set(klv_man_pages "")
foreach(prog IN ITEMS CMDPROBE TEMPROBE SPECPROBE)
  set(page ${klv_man_dir}/${prog}.1)
  set(installed ${page})
  if(KLV_GZIP)
    set(installed ${page}.gz)
  endif()
  add_custom_command(OUTPUT ${installed}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${prog}> -DNAME=${prog}
            -DVERSION=${PROJECT_VERSION} -DDOCDIR=${CMAKE_INSTALL_FULL_DOCDIR}
            -DOUTPUT=${page} -DGZIP=${KLV_GZIP} -P ${PROJECT_SOURCE_DIR}/cmake/manpage.cmake
    DEPENDS ${prog} ${PROJECT_SOURCE_DIR}/cmake/manpage.cmake
    COMMENT "Manual page of ${prog}" VERBATIM)
  list(APPEND klv_man_pages ${installed})
endforeach()
add_custom_target(klv_manpages ALL DEPENDS ${klv_man_pages})
install(FILES ${klv_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
