# The Debian packages: `cpack -G DEB` in the build folder writes, from what
# was built and `cmake --install` lays out under /usr,
#   marovi_<version>-<revision>_<architecture>.deb                 the client
#   marovi-vendor-service_<version>-<revision>_<architecture>.deb  the
#                                                   reference vendor service
# one per install component (cmake/install.cmake).
set(CPACK_GENERATOR DEB)
# Packs what was built: cpack (like `cmake --install`) does not start a
# build of everything first, so the test that builds the packages runs in
# seconds beside the rest of the suite.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_PACKAGE_NAME marovi)
set(CPACK_PACKAGE_VENDOR Marovi)
set(CPACK_PACKAGE_CONTACT "${MAROVI_MAINTAINER}")
# The install step sees the real prefix (/usr) with the staging folder in
# DESTDIR, so the desktop entry names /usr/lib/marovi/marovi and the
# distributor's settings go to /etc/marovi.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL client service)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${MAROVI_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_SOURCE marovi)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries each package's programs link come from dpkg-shlibdeps
# (package dpkg-dev), run on that package's files alone, so the client
# depends on nothing that only the service links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME marovi)
# The first line is the summary.
set(CPACK_COMPONENT_CLIENT_DESCRIPTION "\
lottery plan client with an export for other betting software
Shows a lottery plan service's plan page and, once a second, copies its issue
and bet numbers into a text box for other betting software on the same
computer to read, over the accessibility bus and the session bus. The command
marovi --print-export reads that export from shell scripts.")
# With the browser's libraries comes its helper process; the platform
# plugins that the client loads at run time are named here: X11 and Wayland.
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-wayland")
# Chinese texts need a font with the glyphs; Qt's own Chinese button texts.
set(CPACK_DEBIAN_CLIENT_PACKAGE_RECOMMENDS
    "fonts-wqy-microhei | fonts-noto-cjk, qt6-translations-l10n")
set(CPACK_DEBIAN_CLIENT_PACKAGE_SUGGESTS marovi-vendor-service)
# /etc/marovi/cfg.ini is a configuration file: dpkg keeps a local edit.
set(CPACK_DEBIAN_CLIENT_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/conffiles)

set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME marovi-vendor-service)
set(CPACK_COMPONENT_SERVICE_DESCRIPTION "\
reference vendor service for trying out the Marovi client
A small local stand-in for the lottery plan service that the Marovi client
talks to: service information, a plan page with issue and bet numbers, login
and sign-up, with a demo account. It listens on 127.0.0.1 only; it is for
trying the client out and for tests, not for serving users.")
include(CPack)
