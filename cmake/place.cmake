# Puts programs in place so that a running one keeps its file: each is
# written as a new file beside its destination, then renamed over it.  The
# rename replaces the name, not the file a process executes, where writing
# into that file would fail with "Text file busy"; at no moment is the name
# missing.
#
#   cmake -DKIV_PLACE=FILE;... -DKIV_PLACE_DIR=DIR -P place.cmake
#       each FILE into DIR under its own name (the Makefile's ./client ...)
#   include(place.cmake), then kiv_place(FILE DESTINATION)
#       one file; kiv_install_program(FILE BINDIR NAME), the same as
#       cmake --install runs it (cmake/install.cmake)
function(kiv_place file destination)
  get_filename_component(dir "${destination}" DIRECTORY)
  get_filename_component(name "${destination}" NAME)
  set(new "${dir}/.${name}.new")
  file(MAKE_DIRECTORY "${dir}")
  file(COPY_FILE "${file}" "${new}")
  file(CHMOD "${new}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
  file(RENAME "${new}" "${destination}")
endfunction()

# At install time: FILE as BINDIR/NAME under the prefix and DESTDIR,
# said and recorded in the install manifest as install(PROGRAMS) does.
function(kiv_install_program file bindir name)
  if(NOT IS_ABSOLUTE "${bindir}")
    set(bindir "${CMAKE_INSTALL_PREFIX}/${bindir}")
  endif()
  set(destination "$ENV{DESTDIR}${bindir}/${name}")
  message(STATUS "Installing: ${destination}")
  kiv_place("${file}" "${destination}")
  # The manifest's paths are without DESTDIR.
  set(CMAKE_INSTALL_MANIFEST_FILES ${CMAKE_INSTALL_MANIFEST_FILES} "${bindir}/${name}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED KIV_PLACE)
  foreach(file IN LISTS KIV_PLACE)
    get_filename_component(name "${file}" NAME)
    kiv_place("${file}" "${KIV_PLACE_DIR}/${name}")
  endforeach()
endif()
