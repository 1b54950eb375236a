# Sources of this subsystem, added to marovi_core.
target_sources(marovi_core PRIVATE
  settings/ini.cpp settings/ini.h
  settings/machineid.cpp settings/machineid.h)
