# The Debian package: `cpack -G DEB` in the build folder makes
# pinwex_<version>_<arch>.deb with the programs, the adapters, the man
# pages and the examples. Library dependencies come from dpkg-shlibdeps;
# the programs pinwex runs are declared by hand.
set(CPACK_PACKAGE_NAME pinwex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "pinwex maintainers <sysop@localhost>")
set(CPACK_PACKAGE_VENDOR "pinwex")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "download stamper for PCBoard-style BBS nodes, with its setup form")
set(CPACK_PACKAGE_DESCRIPTION
    "pinwex puts the BBS's logo and advertisement into ZIP and ARJ archives and a\n"
    "comment into GIF pictures before a node sends them, and tells the caller and\n"
    "the sysop what it did. pwxsetup writes its PINWEX.CFG; gifcom makes the GIF\n"
    "comment file; the DSZ and pkzip stand-ins run the DOS command lines.")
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
