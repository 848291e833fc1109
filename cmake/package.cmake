# The Debian package: `cpack -G DEB` in the build folder makes
# pinwex_<version>_<arch>.deb with the programs, the adapters, the man
# pages and the examples. Library dependencies come from dpkg-shlibdeps;
# the programs pinwex runs are declared by hand.
# What Debian asks of every package besides the programs: stripped
# binaries, the copyright file, the changelog and the manual pages
# compressed with gzip -9n (no name or time stamp, so builds repeat).
set(pinwex_packaging ${CMAKE_SOURCE_DIR}/packaging)
file(STRINGS ${pinwex_packaging}/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^pinwex \\(${PROJECT_VERSION}\\)")
  message(FATAL_ERROR "packaging/changelog does not start with version ${PROJECT_VERSION}")
endif()
find_program(GZIP gzip REQUIRED)
function(pinwex_gzipped source name destination)
  set(out ${CMAKE_BINARY_DIR}/gz/${name}.gz)
  add_custom_command(OUTPUT ${out}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/gz
                     COMMAND ${GZIP} -9nc ${source} > ${out}
                     DEPENDS ${source} VERBATIM)
  add_custom_target(gz_${name} ALL DEPENDS ${out})
  install(FILES ${out} DESTINATION ${destination})
endfunction()
file(GLOB man_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/man/*.1)
foreach(page ${man_pages})
  get_filename_component(name ${page} NAME)
  pinwex_gzipped(${page} ${name} ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
pinwex_gzipped(${pinwex_packaging}/changelog changelog ${CMAKE_INSTALL_DOCDIR})
install(FILES ${pinwex_packaging}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
set(CPACK_STRIP_FILES ON)

set(CPACK_PACKAGE_NAME pinwex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "pinwex maintainers <pinwex@users.noreply.github.com>")
set(CPACK_PACKAGE_VENDOR "pinwex")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "download stamper for PCBoard-style BBS nodes, with its setup form")
# One string: set() with several would join them with ';'.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "pinwex puts the BBS's logo and advertisement into ZIP and ARJ archives and a\n"
    "comment into GIF pictures before a node sends them, and tells the caller and\n"
    "the sysop what it did. pwxsetup writes its PINWEX.CFG, gifcom makes the GIF\n"
    "comment file, and the DSZ and pkzip stand-ins run the DOS command lines.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# DSZ sends with lrzsz; ZIP archives are stamped by our own pkzip, and
# the tests and sysops check them with zip/unzip; ARJ support needs arj.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "lrzsz")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "arj, unzip")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "zip, gifsicle")
set(CPACK_GENERATOR DEB)
include(CPack)
