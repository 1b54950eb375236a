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

// The name under which the script engine gives the page's scripts its full
// garbage collection; MainPage calls it on a schedule.
inline constexpr const char *kCollectorName = "__maroviCollectGarbage";

// The browser switches: `flags` (the user's, from the environment) followed
// by those above that it lacks, and the switch that gives the collector. The
// user's own script engine switches win: the browser keeps only one such
// switch, so the collector is then not given and pages collect as the
// engine decides.
QByteArray withBrowserSwitches(const QByteArray &flags);

// Shares OpenGL contexts as Qt WebEngine requires, puts the switches above
// into the environment, and, only when the program runs as root, switches
// off the browser's sandbox, which cannot start then. Silences the browser's
// start-up report (category qt.webenginecontext) unless QT_LOGGING_RULES
// asks for it.
void prepareWebEngine();

} // namespace marovi
