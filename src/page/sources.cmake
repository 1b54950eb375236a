# Sources of this subsystem, added to marovi_core.
target_sources(marovi_core PRIVATE
  page/mainweb.cpp page/mainweb.h
  page/webengine.cpp page/webengine.h)
