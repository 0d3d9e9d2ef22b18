# Run by cpack after it made its packages (CPACK_POST_BUILD_SCRIPTS). A .deb
# is an ar archive whose member headers record the modes of the files CPack
# wrote, that is the builder's umask; dpkg ignores them, but a package built
# under umask 0002 would differ from one built under 0022. Every member's
# mode is set to 0644 in place, so the package depends only on its inputs.
# ar headers: 60 bytes after the 8-byte "!<arch>\n"; the mode is bytes
# 40-47 (octal, blank-padded), the size bytes 48-57; data is padded to even.
set(mode "100644  ")
foreach(package ${CPACK_PACKAGE_FILES})
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${package}" total)
  file(READ "${package}" magic LIMIT 8)
  if(NOT magic STREQUAL "!<arch>\n")
    message(FATAL_ERROR "${package} is no ar archive")
  endif()
  set(field "${CPACK_TEMPORARY_DIRECTORY}/deb_member_mode")
  file(WRITE "${field}" "${mode}")
  set(at 8)
  while(at LESS total)
    file(READ "${package}" header OFFSET ${at} LIMIT 60)
    string(SUBSTRING "${header}" 40 8 recorded)
    string(SUBSTRING "${header}" 48 10 size)
    string(STRIP "${size}" size)
    if(NOT recorded STREQUAL mode)
      math(EXPR mode_at "${at} + 40")
      execute_process(COMMAND dd "of=${package}" bs=1 seek=${mode_at} count=8 conv=notrunc
                              status=none
                      INPUT_FILE "${field}" RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR "could not set the mode of a member of ${package}")
      endif()
    endif()
    math(EXPR at "${at} + 60 + ${size} + ${size} % 2")
  endwhile()
  file(REMOVE "${field}")
endforeach()
