# Packages of the installed files (bin/norvel, fresh, the manual page, the
# copyright and the changelog):
#   cpack -G TGZ    a tarball to unpack under a prefix
#   cpack -G DEB    a Debian package (needs dpkg-deb, and dpkg-shlibdeps
#                   for a dynamic program)
# run in the build folder; `cmake --workflow --preset package` makes both
# from a dynamic build, as a distribution would.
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
# Folders the install makes take the builder's umask unless told; a package
# records them, so they are set here, as files' modes are by install().
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The package's own revision: the program's changes are in changelog.gz,
# the package's in changelog.Debian.gz.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(NORVEL_MAINTAINER "NORVEL packagers <norvel@example.org>" CACHE STRING
  "The .deb's Maintainer field: the name and address of whoever builds the package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NORVEL_MAINTAINER}")
# A dynamic program depends on the libraries it links: dpkg-shlibdeps reads
# them from the program itself. A static one depends on nothing. A build
# for packages (NORVEL_PACKAGE, the package preset) stops here already when
# a tool is missing; any other build stops when cpack is asked for a .deb.
option(NORVEL_PACKAGE "Build for packages: stop at configure time when a packaging tool is missing"
  OFF)
include(${CMAKE_CURRENT_LIST_DIR}/package_tools.cmake)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package_tools.cmake)
if(NOT NORVEL_STATIC OR NORVEL_SANITIZE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  norvel_missing_package_tools(missing)
  if(missing)
    list(JOIN missing ", " missing)
    if(NORVEL_PACKAGE)
      message(FATAL_ERROR "The Debian package needs ${missing}: without it the package "
                          "would name no dependencies.")
    endif()
    message(WARNING "${missing} not found: `cpack -G DEB` will stop, as its package would "
                    "name no dependencies")
  endif()
endif()
# Each member of the .deb as the umask leaves it is rewritten to 0644.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_member_modes.cmake)

include(CPack)
