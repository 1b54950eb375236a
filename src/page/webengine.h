// Set-up that the embedded browser needs before the application object exists.
#pragma once

#include <QByteArray>

namespace marovi {

// The browser switches that keep a hidden or covered page running at full
// pace: its timers are not throttled and its renderer is not sent to the
// background, so the page's values stay current while the window is
// minimized.
inline constexpr const char *kKeepPageRunningFlags =
    "--disable-background-timer-throttling --disable-renderer-backgrounding "
    "--disable-backgrounding-occluded-windows";

// Shares OpenGL contexts as Qt WebEngine requires, adds the switches above
// to any the environment already gives, and, only when the program runs as
// root, switches off the browser's sandbox, which cannot start then.
void prepareWebEngine();

} // namespace marovi
