# Sources of this subsystem, added to marovi_core.
target_sources(marovi_core PRIVATE
  account/panels.cpp)
