# Run by `cmake --install`: writes KIV_PC from KIV_PC_IN for the prefix of
# this install.  A relative directory is written under ${prefix}, an absolute
# one as it stands.
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${KIV_${dir}}")
    set(KIV_PC_${dir} "${KIV_${dir}}")
  else()
    set(KIV_PC_${dir} "\${prefix}/${KIV_${dir}}")
  endif()
endforeach()
set(KIV_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
configure_file("${KIV_PC_IN}" "${KIV_PC}" @ONLY)
