# Sources of this subsystem, added to marovi_core.
target_sources(marovi_core PRIVATE
  page/copycommands.cpp
  page/mainweb.cpp page/mainweb.h
  page/pagescript.cpp page/pagescript.h
  page/webengine.cpp page/webengine.h)
