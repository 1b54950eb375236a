# Debian's hardening flags, as dpkg-buildflags gives them with every
# hardening feature on: fortified functions, the stack protector, read-only
# relocations bound at start-up. They apply to every optimised build, so
# that the packages are made from hardened programs; a Debug build (the
# sanitizer and fuzzing builds) goes without, as fortification needs
# optimisation and the sanitizers do that checking there. The optimisation
# and debugging flags stay those of the build type.
option(MAROVI_HARDENING "Build optimised builds with dpkg-buildflags' hardening flags" ON)
if(NOT MAROVI_HARDENING)
  return()
endif()
find_program(MAROVI_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT MAROVI_DPKG_BUILDFLAGS)
  message(WARNING "dpkg-buildflags (package dpkg-dev) not found: building without hardening flags")
  return()
endif()

set(optimised "$<NOT:$<CONFIG:Debug>>")
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${MAROVI_DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE flags
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-(g.*|O.*|f(file|debug|macro)-prefix-map=.*)$")
  foreach(flag IN LISTS flags)
    if(kind STREQUAL LDFLAGS)
      add_link_options("$<${optimised}:${flag}>")
    else()
      add_compile_options("$<${optimised}:${flag}>")
    endif()
  endforeach()
  list(JOIN flags " " shown)
  message(STATUS "Hardening ${kind} (optimised builds): ${shown}")
endforeach()
