# The Debian package: `cpack -G DEB` in the build folder writes
# marovi_<version>_<architecture>.deb with what `cmake --install` lays out
# under /usr (the application folder /usr/lib/marovi with the client, the
# reference vendor service, cfg/ and the icon; the desktop entry, the icon in
# the icon theme and the AppStream metainfo).
set(CPACK_GENERATOR DEB)
# Packs what was built: cpack (like `cmake --install`) does not start a
# build of everything first, so the test that builds the package runs in
# seconds beside the rest of the suite.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_PACKAGE_NAME marovi)
set(CPACK_PACKAGE_VENDOR Marovi)
set(CPACK_PACKAGE_CONTACT "Marovi developers <marovi@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Lottery plan client with an export for other betting software")
set(CPACK_PACKAGE_DESCRIPTION "\
Shows a lottery plan service's plan page and, once a second, copies its issue
and bet numbers into a text box for other betting software on the same
computer to read. Includes a reference vendor service for trying it out.")
# The install step sees the real prefix (/usr) with the staging folder in
# DESTDIR, so the desktop entry names /usr/lib/marovi/marovi.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link come from dpkg-shlibdeps (package
# dpkg-dev); with them comes the browser's helper process. The platform
# plugins that the client loads at run time are named here: X11 and Wayland.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-wayland")
# Chinese texts need a font with the glyphs; Qt's own Chinese button texts.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk, qt6-translations-l10n")
include(CPack)
