# Sources of this subsystem, added to marovi_core.
target_sources(marovi_core PRIVATE
  account/accounttools.cpp account/accounttools.h
  account/maskstyle.cpp account/maskstyle.h
  account/panels.cpp)
