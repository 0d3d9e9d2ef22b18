# Packages of the installed files (bin/norvel, fresh, and the manual page):
#   cpack -G TGZ    a tarball to unpack under a prefix
#   cpack -G DEB    a Debian package (needs dpkg-deb)
# run in the build folder, best build/release.
set(CPACK_PACKAGE_NAME norvel)
set(CPACK_PACKAGE_VENDOR "The NORVEL authors")
set(CPACK_PACKAGE_CONTACT "The NORVEL authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "Turns the index file of the Simtel20 software archive (SIMIBM.IDX) into a
lightened index and a cataloger import file, in one pass. The settings live
in the program file itself: configure a copy of your own. MIT licence.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGE_FILE_NAME "norvel-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_GENERATOR TGZ)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The library dependencies from the program itself, where the tool is there.
find_program(NORVEL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NORVEL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
