# An install is a fresh program, whatever the build folder's copy holds: a
# build folder of its own is configured, a configured program is put where
# its build would leave it, and it is installed with and without --strip.
#   cmake -DSOURCE_DIR=... -DPROGRAM=<fresh norvel> -DWORK=<scratch>
#         -DGENERATOR=... -DCXX=... -DOBJCOPY=... -P install_test.cmake
cmake_minimum_required(VERSION 3.25)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(failed)
    message(FATAL_ERROR "${what} failed (${failed}):\n${out}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

function(expect_no_block file)
  file(SIZE "${file}" size)
  math(EXPR start "${size} - 150")
  file(READ "${file}" marker OFFSET ${start} LIMIT 11 HEX)
  if(marker STREQUAL "0a50436b5320534d4f4446")
    message(FATAL_ERROR "${file} still holds a settings block")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
run("configuring a build folder" "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK}/build"
    -G "${GENERATOR}" -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_COMPILER=${CXX}")
# The documents are made by the build; the program is put in by hand below.
run("making the documents" "${CMAKE_COMMAND}" --build "${WORK}/build" --target norvel_docs)

# The build folder's program, configured as a first run leaves it.
set(built "${WORK}/build/norvel")
file(COPY_FILE "${PROGRAM}" "${built}")
file(WRITE "${WORK}/answers" "IN.IDX\nnnk10\n")
execute_process(COMMAND "${built}" c INPUT_FILE "${WORK}/answers" WORKING_DIRECTORY "${WORK}"
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
file(SIZE "${PROGRAM}" fresh_size)
file(SIZE "${built}" configured_size)
math(EXPR expected "${fresh_size} + 150")
if(NOT status EQUAL 0 OR NOT configured_size EQUAL expected)
  message(FATAL_ERROR "the build folder's copy was not configured (status ${status})")
endif()

# The fresh program as the install leaves it: without its .comment section.
include("${SOURCE_DIR}/cmake/settings_block.cmake")
file(COPY_FILE "${PROGRAM}" "${WORK}/fresh")
norvel_drop_comment_section("${WORK}/fresh" "${OBJCOPY}")
file(SHA256 "${WORK}/fresh" fresh_sum)
foreach(form plain strip)
  set(prefix "${WORK}/prefix-${form}")
  set(strip_option "")
  if(form STREQUAL "strip")
    set(strip_option "--strip")
  endif()
  run("cmake --install ${strip_option}" "${CMAKE_COMMAND}" --install "${WORK}/build"
      --prefix "${prefix}" ${strip_option})
  set(installed "${prefix}/bin/norvel")
  expect_no_block("${installed}")
  if(form STREQUAL "plain")
    file(SHA256 "${installed}" sum)
    if(NOT sum STREQUAL fresh_sum)
      message(FATAL_ERROR "the installed program is not the fresh one")
    endif()
  endif()
  run("the installed program" "${installed}" --version)
  if(NOT output MATCHES "^norvel [0-9.]+\n$")
    message(FATAL_ERROR "--version of the installed program said: ${output}")
  endif()
  # The documents as Debian keeps them: the manual page and the changelogs
  # compressed, the licence in the copyright file.
  foreach(document share/man/man1/norvel.1.gz share/doc/norvel/copyright
          share/doc/norvel/changelog.gz share/doc/norvel/changelog.Debian.gz)
    if(NOT EXISTS "${prefix}/${document}")
      message(FATAL_ERROR "no ${document} in ${prefix}")
    endif()
  endforeach()
  # No compiler banners left for a strip to find.
  find_program(readelf readelf)
  if(readelf)
    run("readelf" "${readelf}" -S -W "${installed}")
    if(output MATCHES " \\.comment ")
      message(FATAL_ERROR "${installed} still has a .comment section")
    endif()
  endif()
endforeach()

# The build folder's copy keeps what its user stored.
file(SIZE "${built}" size)
if(NOT size EQUAL configured_size)
  message(FATAL_ERROR "the install changed the build folder's copy")
endif()
file(REMOVE_RECURSE "${WORK}")
