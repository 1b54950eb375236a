# Sources of this subsystem, added to marovi_core.
target_sources(marovi_core PRIVATE
  app/appstate.cpp app/appstate.h
  app/codepage.cpp app/codepage.h
  app/messageboxes.cpp app/messageboxes.h)
