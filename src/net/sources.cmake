# Sources of this subsystem, added to marovi_core.
target_sources(marovi_core PRIVATE
  net/kestrotools.h
  net/httprequest.cpp net/httprequest.h
  net/wireurl.cpp net/wireurl.h
  net/jsonvalue.cpp net/jsonvalue.h
  net/datetimetext.cpp net/datetimetext.h
  net/texthelpers.cpp net/texthelpers.h)
