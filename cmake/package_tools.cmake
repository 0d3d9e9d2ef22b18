# What a Debian package of a dynamic program cannot be made without: its
# Depends come from dpkg-shlibdeps, which CPack runs on what `file` calls
# an ELF program. Without either CPack makes a package that names no
# dependencies and says nothing; here the step stops and says what to
# install. Included at configure time (the package preset) and by cpack
# for each generator (CPACK_PROJECT_CONFIG_FILE).
#   norvel_missing_package_tools(VAR)  VAR: "tool (Debian package)", ...
# A tool must be one that runs: cpack's script mode would take a file that
# can only be read.
cmake_policy(SET CMP0109 NEW)
function(norvel_missing_package_tools var)
  set(missing "")
  foreach(pair "dpkg-shlibdeps=dpkg-dev" "file=file")
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 tool)
    list(GET pair 1 package)
    find_program(NORVEL_TOOL_${tool} ${tool})
    if(NOT NORVEL_TOOL_${tool})
      list(APPEND missing "${tool} (Debian: ${package})")
    endif()
  endforeach()
  set(${var} "${missing}" PARENT_SCOPE)
endfunction()

if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
  norvel_missing_package_tools(missing)
  if(missing)
    list(JOIN missing ", " missing)
    message(FATAL_ERROR "A .deb of the dynamic program needs ${missing}: without it the "
                        "package would name no dependencies. Install it and package again.")
  endif()
endif()
