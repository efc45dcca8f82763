# The Debian package, made by CPack from the install rules (cpack -G DEB in the
# build folder). Its dependencies are found by dpkg-shlibdeps from the shared
# libraries the binary links; the documents Debian asks of every package
# (copyright, changelog) are installed with it.
set(ORVANDALE_MAINTAINER "Orvandale maintainers <maintainers@users.noreply.c-seed-f3f8acda.example>")

install_gzipped(packaging/changelog share/doc/orvandale)
install(FILES packaging/copyright DESTINATION share/doc/orvandale)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvandale)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ORVANDALE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Telnet client with a VT100 terminal window")
set(CPACK_PACKAGE_DESCRIPTION
  "Orvandale connects to a host with the Telnet protocol and shows the session
in a window of its own that emulates the VT100 terminal: 80 by 24 cells with
bold and reverse text, scroll regions, the line-drawing characters and a scroll
bar over 275 lines of history. It selects, copies and pastes blocks of text,
prints the screen or a capture of every line, remembers the ten hosts used
last, opens telnet:// links and reaches hosts over IPv4 and IPv6.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ORVANDALE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
