# The Debian package of QORN Digitizer, made by CPack from what `cmake --install` puts in place:
#   cpack -G DEB --config <build>/CPackConfig.cmake
# scripts/package does this from a Release build. The package installs under /usr whatever
# prefix the build was configured with, and dpkg-shlibdeps works out the libraries it depends
# on (Qt 6 among them) from the program itself.

set(CPACK_PACKAGE_NAME qorn-digitizer)
set(CPACK_PACKAGE_VENDOR "The QORN Digitizer developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Map digitizer: trace boundaries on scanned maps")
# CPack indents each line of this under the summary in the package's Description field.
set(CPACK_PACKAGE_DESCRIPTION [[
QORN Digitizer opens a scanned map held as a Windows bitmap (BMP), calibrates
it by the four corners of a rectangle given in kilometres of a grid or in
degrees, and converts every point clicked along a boundary to map
co-ordinates. Each point is written to a journal on disk at once; Save writes
all of them, segment by segment, to a plain-text boundary file (.bdy) that a
mapping package reads.]])
set(CPACK_PACKAGE_CONTACT "The QORN Digitizer developers <maintainers@qorn-digitizer.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME ${CPACK_PACKAGE_NAME})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # qorn-digitizer_<version>_<architecture>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Two plug-ins Qt loads at run time, which dpkg-shlibdeps cannot see: a platform plug-in,
# without which no window opens, and the SQLite driver through which Qt's help engine reads
# the guide.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6sql6-sqlite")

include(CPack)
