# Installation: the archive and its two headers (in include/libkiv/, so that
# `#include "libkiv.h"` names no generic path), the three programs under
# names of their own (bin/kiv-client, bin/kiv-server, bin/kiv-decode) with
# their manual pages, the library's pages (kiv_printf(3) and a page for each
# member of the family, libkiv(3) and one for each primitive, the protocol's
# kiv-protocol(7)), the licence, a CMake package (find_package(libkiv) gives
# libkiv::kiv) and a pkg-config file.
include(CMakePackageConfigHelpers)

set(KIV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/libkiv)
set(KIV_HEADER_DIR ${CMAKE_INSTALL_INCLUDEDIR}/libkiv)

install(TARGETS kiv EXPORT libkivTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${KIV_HEADER_DIR})
if(KIV_BUILD_PROGRAMS)
  # Each program is written beside its destination and renamed over it
  # (place.cmake), so that an install succeeds while the installed program
  # runs; install(PROGRAMS) removes the old file first and writes the new one
  # under its name, which leaves the name missing for a moment.
  install(CODE "include([[${CMAKE_CURRENT_LIST_DIR}/place.cmake]])")
  foreach(program client server decode)
    install(CODE "kiv_install_program([[$<TARGET_FILE:${program}>]] [[${CMAKE_INSTALL_BINDIR}]] kiv-${program})")
    install(FILES ${PROJECT_BINARY_DIR}/man/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
      RENAME kiv-${program}.1)
  endforeach()
endif()
# The pages are built in man/, which comes with the programs.
if(TARGET man_pages)
  install(FILES ${kiv_man3_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)
  install(FILES ${kiv_man7_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man7)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(EXPORT libkivTargets NAMESPACE libkiv:: DESTINATION ${KIV_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/libkivConfig.cmake.in
  ${PROJECT_BINARY_DIR}/libkivConfig.cmake
  INSTALL_DESTINATION ${KIV_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/libkivConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/libkivConfig.cmake ${PROJECT_BINARY_DIR}/libkivConfigVersion.cmake
  DESTINATION ${KIV_CMAKE_DIR})

# The .pc holds absolute paths, and `cmake --install --prefix DIR` picks the
# prefix only when it runs; so the file is written then, for the prefix of that
# install (CMAKE_INSTALL_FULL_* would freeze the prefix of the configuration).
set(KIV_PC ${PROJECT_BINARY_DIR}/pkgconfig/libkiv.pc)
install(CODE "
  set(KIV_PC_IN [[${CMAKE_CURRENT_LIST_DIR}/libkiv.pc.in]])
  set(KIV_PC [[${KIV_PC}]])
  set(KIV_LIBDIR [[${CMAKE_INSTALL_LIBDIR}]])
  set(KIV_INCLUDEDIR [[${CMAKE_INSTALL_INCLUDEDIR}]])
  set(KIV_VERSION [[${PROJECT_VERSION}]])
  set(KIV_DESCRIPTION [[${PROJECT_DESCRIPTION}]])
  include([[${CMAKE_CURRENT_LIST_DIR}/write_pc.cmake]])")
install(FILES ${KIV_PC} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
