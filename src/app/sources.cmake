# Sources of this subsystem, added to marovi_core.
target_sources(marovi_core PRIVATE
  app/appicon.cpp app/appicon.h
  app/appstate.cpp app/appstate.h
  app/codepage.cpp app/codepage.h
  app/exporttextbox.cpp app/exporttextbox.h
  app/messageboxes.cpp app/messageboxes.h
  app/serviceinfo.cpp
  app/tavik.cpp app/tavik.h
  app/tipslabel.cpp app/tipslabel.h
  app/unixsignals.cpp app/unixsignals.h)
