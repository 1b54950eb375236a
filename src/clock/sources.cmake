# Sources of this subsystem, added to marovi_core.
target_sources(marovi_core PRIVATE
  clock/clockops.cpp
  clock/clocksource.h
  clock/exporttext.cpp clock/exporttext.h
  clock/netclock.cpp clock/netclock.h)
