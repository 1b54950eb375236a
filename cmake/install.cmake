# Installation, in two components that the Debian packages follow:
#   client   the application folder (the program and its icon), the command
#            bin/marovi, the desktop entry, the icon in the icon theme, the
#            AppStream metainfo, the manual page, and either cfg/ in the
#            application folder or, for the Debian package's layout,
#            /etc/marovi/cfg.ini with the distributor's keys;
#   service  the reference vendor service, beside the client.
# Each also installs share/doc/<package>/ with the copyright and changelog.
#
# The prefix is known only when installing (`cmake --install --prefix`, or
# /usr for the package, staged under DESTDIR), so what depends on it is
# decided by install(CODE), written straight to its destination: installing
# writes nothing into the build folder, which the installing user may not be
# able to write.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME client)
set(MAROVI_DEBIAN_REVISION 1)
set(MAROVI_DEBIAN_VERSION "${PROJECT_VERSION}-${MAROVI_DEBIAN_REVISION}")

# Files made from the sources when configuring: the metainfo with its
# homepage and version, the manual page, the copyright and the changelog,
# the last two compressed as Debian has them (gzip -9n: no name, no time).
set(MAROVI_FILES ${CMAKE_BINARY_DIR}/packaging)
configure_file(${PROJECT_SOURCE_DIR}/src/app/org.marovi.marovi.metainfo.xml.in
  ${MAROVI_FILES}/org.marovi.marovi.metainfo.xml @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${MAROVI_FILES}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${MAROVI_FILES}/changelog.Debian
  @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/doc/marovi.1 ${MAROVI_FILES}/marovi.1 COPYONLY)
foreach(file marovi.1 changelog.Debian)
  execute_process(COMMAND gzip -9n -c ${MAROVI_FILES}/${file}
    OUTPUT_FILE ${MAROVI_FILES}/${file}.gz.new
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${file}")
  endif()
  file(COPY_FILE ${MAROVI_FILES}/${file}.gz.new ${MAROVI_FILES}/${file}.gz ONLY_IF_DIFFERENT)
  file(REMOVE ${MAROVI_FILES}/${file}.gz.new)
endforeach()

# A program in the application folder. Installed stripped (cpack, or
# `cmake --install --strip`), it also loses the compiler's .comment and
# .note sections, as Debian's own packages do.
function(marovi_install_program target component)
  install(TARGETS ${target} RUNTIME DESTINATION ${MAROVI_INSTALL_DIR} COMPONENT ${component})
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${MAROVI_INSTALL_DIR}/$<TARGET_FILE_NAME:${target}>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT ${component})
endfunction()

# share/doc/<package>/ with the copyright and the changelog; in the Debian
# package's layout also the package's lintian overrides.
function(marovi_install_package_docs package component)
  install(FILES ${MAROVI_FILES}/copyright ${MAROVI_FILES}/changelog.Debian.gz
    DESTINATION share/doc/${package} COMPONENT ${component})
  install(CODE "
    if(\"\${CMAKE_INSTALL_PREFIX}/${MAROVI_INSTALL_DIR}\" STREQUAL \"${MAROVI_PACKAGED_APP_FOLDER}\")
      file(INSTALL \"${PROJECT_SOURCE_DIR}/packaging/lintian/${package}\"
        DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/lintian/overrides\")
    endif()" COMPONENT ${component})
endfunction()

# The client.
marovi_install_program(marovi client)
install(FILES ${CMAKE_BINARY_DIR}/marovi.png DESTINATION ${MAROVI_INSTALL_DIR} COMPONENT client)
install(FILES ${CMAKE_BINARY_DIR}/marovi.png DESTINATION share/icons/hicolor/256x256/apps
  COMPONENT client)
install(FILES ${MAROVI_FILES}/org.marovi.marovi.metainfo.xml DESTINATION share/metainfo
  COMPONENT client)
install(FILES ${MAROVI_FILES}/marovi.1.gz DESTINATION share/man/man1 COMPONENT client)
marovi_install_package_docs(marovi client)

# The command: bin/marovi, a relative link to the program, which finds its
# application folder from its own resolved path.
file(RELATIVE_PATH MAROVI_COMMAND_TARGET /prefix/bin /prefix/${MAROVI_INSTALL_DIR}/marovi)
install(CODE "
  set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  message(STATUS \"Installing: \${bin}/marovi\")
  file(MAKE_DIRECTORY \"\${bin}\")
  file(CREATE_LINK \"${MAROVI_COMMAND_TARGET}\" \"\${bin}/marovi\" SYMBOLIC)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${bin}/marovi\")
" COMPONENT client)

# The distributor's settings. In the package's layout the application
# folder takes no settings: the distributor's keys live in the package's
# configuration file /etc/marovi/cfg.ini, which upgrades keep (the client
# reads it there for that folder). Anywhere else the application folder
# has cfg/, as a build folder does.
install(CODE "
  if(\"\${CMAKE_INSTALL_PREFIX}/${MAROVI_INSTALL_DIR}\" STREQUAL \"${MAROVI_PACKAGED_APP_FOLDER}\")
    file(INSTALL \"${PROJECT_SOURCE_DIR}/packaging/cfg.ini\" DESTINATION /etc/marovi)
  else()
    set(cfg \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${MAROVI_INSTALL_DIR}/cfg\")
    message(STATUS \"Installing: \${cfg}\")
    file(MAKE_DIRECTORY \"\${cfg}\")
  endif()
" COMPONENT client)

# The desktop entry names the installed program by its full path.
file(READ ${PROJECT_SOURCE_DIR}/src/app/marovi.desktop.in MAROVI_DESKTOP_ENTRY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/app/marovi.desktop.in)
install(CODE "
  set(MAROVI_APP_PATH \"\${CMAKE_INSTALL_PREFIX}/${MAROVI_INSTALL_DIR}\")
  string(CONFIGURE [==[${MAROVI_DESKTOP_ENTRY}]==] entry @ONLY)
  set(entryFile \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/applications/marovi.desktop\")
  message(STATUS \"Installing: \${entryFile}\")
  file(WRITE \"\${entryFile}\" \"\${entry}\")
  file(CHMOD \"\${entryFile}\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${entryFile}\")
" COMPONENT client)

# The reference vendor service, in the client's application folder.
if(TARGET vendor-service)
  marovi_install_program(vendor-service service)
  marovi_install_package_docs(marovi-vendor-service service)
endif()
