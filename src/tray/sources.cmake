# Sources of this subsystem, added to marovi_core.
target_sources(marovi_core PRIVATE
  tray/kestromsgtips.cpp tray/kestromsgtips.h
  tray/notice.cpp tray/notice.h
  tray/qttrayshell.cpp tray/qttrayshell.h
  tray/trayshell.cpp tray/trayshell.h)
