// The network clock: a date-time text eight hours ahead of GMT, set from the
// Date header of a web server and advanced by the one-second tick.
#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace marovi {

// How long a clock request may wait for the time source before it counts as
// unanswered: a dead time source must not freeze the window.
inline constexpr std::chrono::milliseconds kClockRequestLimit{5000};

// Asks the time source with a GET and gives all response headers as one
// text, in the order received, each line ending in CR LF; no value when no
// response arrived within `limit`. The body is not waited for. Waits in a local event loop that
// handles no user input; the window still repaints.
std::optional<QString> fetchResponseHeaders(QNetworkAccessManager *manager, const QString &url,
                                            std::chrono::milliseconds limit);

// Cuts the date out of the header text: after the comma that follows the
// first "date:", up to " GMT" ("06 Dec 2026 07:51:46"). No value when there
// is no "date:" or no " GMT" after it.
std::optional<QString> cutDateText(const QString &headers);

// Reads a cut date text (day, English month abbreviation, year, time) as a
// plain calendar value, whatever the system locale; no value when it does
// not read.
std::optional<QDateTime> readHttpDate(const QString &text);

struct ClockReading {
    QString clock;    // date-time text
    QString deadline; // date-time text: clock plus the refresh period
};

// The clock and refresh deadline from the response headers: the header's
// GMT time plus eight hours, or `localNow` when the headers carry no usable
// date.
ClockReading clockFromHeaders(const QString &headers, qint64 refreshPeriod,
                              const QDateTime &localNow);

} // namespace marovi
