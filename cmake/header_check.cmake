# Every header compiles on its own: one generated source per header that
# includes it and nothing else, built with the project's warnings. A header
# that leans on what its includer happened to include first fails here, on
# whichever compiler builds it, not in a packager's build of a newer one.
#   norvel_header_check(TARGET HEADERS...)  the headers, checked with the
#                                           include roots and flags TARGET
#                                           offers its users
function(norvel_header_check target)
  set(sources "")
  foreach(header ${ARGN})
    string(MAKE_C_IDENTIFIER "${header}" stem)
    set(source ${PROJECT_BINARY_DIR}/header_check/${stem}.cc)
    # Written only when it changes, so a new configure rebuilds nothing.
    set(text "#include \"${header}\"\n")
    if(EXISTS ${source})
      file(READ ${source} old)
    else()
      set(old "")
    endif()
    if(NOT old STREQUAL text)
      file(WRITE ${source} "${text}")
    endif()
    list(APPEND sources ${source})
  endforeach()
  add_library(${target}_headers OBJECT ${sources})
  target_link_libraries(${target}_headers PRIVATE ${target})
endfunction()
