# The temporary and home folders every test of the suite runs with, in a
# folder of this build's own, so that what a test leaves there is seen and
# nothing of another process is taken for it.
#   cmake -DSCRATCH=<folder> -DTEMP=<folder>/<tmp> -DHOME_DIR=<folder>/<home>
#         -DMODE=prepare|check -P scratch.cmake
# prepare empties SCRATCH, whatever a run killed partway left in it (its
# mounts and write-protected files too), and makes TEMP and HOME_DIR;
# check fails, naming them, when SCRATCH holds anything else after the
# tests, and removes it.
cmake_minimum_required(VERSION 3.25)

# Whatever would keep a removal from going through: mounts (deepest
# first, so that one under another goes first), chattr +a or +i, folders
# without write or search permission.
function(take_away folder)
  if(NOT EXISTS "${folder}")
    return()
  endif()
  execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(uid STREQUAL "0")
    execute_process(COMMAND findmnt -rn -o TARGET OUTPUT_VARIABLE targets ERROR_QUIET)
    string(REPLACE "\n" ";" targets "${targets}")
    list(REVERSE targets)
    foreach(target IN LISTS targets)
      # findmnt writes a blank in a path as \x20.
      string(REPLACE "\\x20" " " target "${target}")
      string(FIND "${target}" "${folder}/" at)
      if(at EQUAL 0)
        execute_process(COMMAND umount -l "${target}" ERROR_QUIET)
      endif()
    endforeach()
    execute_process(COMMAND chattr -R -a -i "${folder}" OUTPUT_QUIET ERROR_QUIET)
  endif()
  execute_process(COMMAND chmod -R u+rwX "${folder}" ERROR_QUIET)
  file(REMOVE_RECURSE "${folder}")
  if(EXISTS "${folder}")
    message(FATAL_ERROR "cannot empty ${folder}")
  endif()
endfunction()

if(MODE STREQUAL "prepare")
  take_away("${SCRATCH}")
  file(MAKE_DIRECTORY "${TEMP}" "${HOME_DIR}")
elseif(MODE STREQUAL "check")
  execute_process(COMMAND chmod -R u+rwX "${SCRATCH}" ERROR_QUIET)  # to look into all
  file(GLOB_RECURSE left LIST_DIRECTORIES true RELATIVE "${SCRATCH}" "${SCRATCH}/*")
  file(RELATIVE_PATH temp "${SCRATCH}" "${TEMP}")
  file(RELATIVE_PATH home "${SCRATCH}" "${HOME_DIR}")
  list(REMOVE_ITEM left "${temp}" "${home}")
  list(SORT left)
  take_away("${SCRATCH}")
  if(left)
    list(JOIN left "\n  " shown)
    message(FATAL_ERROR "the tests left in the temporary or the home folder (${SCRATCH}):\n"
                        "  ${shown}")
  endif()
else()
  message(FATAL_ERROR "MODE must be prepare or check")
endif()
