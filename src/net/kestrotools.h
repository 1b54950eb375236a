// The kestro_tools module: HTTP requests to the vendor service, JSON field
// reading, date, time and text helpers. Every operation
// runs on the user-interface thread and never raises an error to its caller.
#pragma once

#include "net/datetimetext.h"
#include "net/httprequest.h"
#include "net/jsonvalue.h"
#include "net/texthelpers.h"
