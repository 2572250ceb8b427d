# What `cmake --install` puts besides the programs, and the Debian package that
# `cpack -G DEB` makes of it: the four programs, their manual pages, the shipped textbases
# and the licence. The package's dependencies come from the shared libraries the programs
# link (dpkg-shlibdeps) and the ones they load on demand, so they follow whatever the build
# found.
include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillon RENAME copyright)

set(QUILLON_MAINTAINER "Quillon developers <quillon@localhost>" CACHE STRING
    "The Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME quillon)
set(CPACK_PACKAGE_VENDOR "The Quillon developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text-mode hypertext reader and tools for its textbases")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillon reads textbases (frames of text joined by buttons and reference words) in the "
    "terminal: qlread, the reader, with its user guide and help textbases; qlbase, which "
    "builds textbases from frame source and dumps, checks and compacts them; quilmix, which "
    "turns catalog files into frame source; and argcheck, an argument-count test for scripts.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CONTACT ${QUILLON_MAINTAINER})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # quillon_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUILLON_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SQLite, libcmark and zlib are loaded when a command needs them, not linked, so
# dpkg-shlibdeps does not see them: the package depends on the packages that hold the very
# files the build found (dpkg knows a file of a merged /usr by its /lib name as well).
set(lazy_packages "")
foreach(lib SQLITE CMARK ZLIB)
  get_filename_component(file ${QUILLON_${lib}_LIBRARY} REALPATH)
  string(REGEX REPLACE "^/usr/lib/" "/lib/" alias ${file})
  set(owner "")
  foreach(path ${file} ${alias})
    execute_process(COMMAND dpkg-query -S ${path} OUTPUT_VARIABLE said RESULT_VARIABLE status ERROR_QUIET)
    if(status EQUAL 0 AND said MATCHES "^([^:, ]+)")
      set(owner ${CMAKE_MATCH_1})
      break()
    endif()
  endforeach()
  if(owner)
    list(APPEND lazy_packages ${owner})
  else()
    message(WARNING "no Debian package holds ${file}: the package will not depend on it")
  endif()
endforeach()
string(JOIN ", " CPACK_DEBIAN_PACKAGE_DEPENDS ${lazy_packages})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# A package installs under /usr whatever prefix the build was configured with; the programs
# find their data relative to themselves, so that is no matter to them.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

include(CPack)
