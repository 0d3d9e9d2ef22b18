# Takes a settings block off the end of a program file, when it has one:
# the file's last 150 bytes, starting with the marker (a length byte of 10
# and "PCkS SMODF"). Used at install time, so that an installed program is
# always a fresh one, whatever its copy in the build folder holds.
function(norvel_drop_settings_block file)
  set(block_size 150)
  file(SIZE "${file}" size)
  if(size LESS block_size)
    return()
  endif()
  math(EXPR start "${size} - ${block_size}")
  file(READ "${file}" marker OFFSET ${start} LIMIT 11 HEX)
  if(NOT marker STREQUAL "0a50436b5320534d4f4446")
    return()
  endif()
  execute_process(COMMAND truncate -s ${start} "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "could not take the settings block off ${file}")
  endif()
  message(STATUS "Settings block taken off: ${file}")
endfunction()

# Takes the .comment section (compiler banners from the system's start
# files) off an installed program, where objcopy is there. Run after the
# settings block is gone: objcopy keeps only what the ELF headers name.
function(norvel_drop_comment_section file objcopy)
  if(NOT objcopy OR NOT EXISTS "${objcopy}")
    return()
  endif()
  execute_process(COMMAND "${objcopy}" --remove-section=.comment "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "could not take the .comment section off ${file}")
  endif()
endfunction()
