// The network clock: the service's time (eight hours ahead of GMT), set from
// the Date header of a web server and advanced one second at every beat.
#pragma once

#include "clock/backoff.h"
#include "clock/clocksource.h"
#include "net/httpexchange.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

namespace marovi {

// The first pause before a clock that was never set is asked for again; it
// doubles up to the longest.
inline constexpr std::chrono::milliseconds kFirstClockRetry{10000};
// As long as the pause between two periodic refreshes.
inline constexpr std::chrono::milliseconds kLongestClockRetry{600000};

// The value of the first Date header of the header text ("Name: value"
// lines), trimmed of blanks; no value when there is none.
std::optional<QString> dateHeaderValue(const QString &headers);

// Reads an HTTP date in any of its three forms, whatever the system locale:
//   Sun, 06 Dec 2026 08:00:00 GMT    (also with "-" between day, month, year)
//   Sunday, 06-Dec-26 08:00:00 GMT   (two-digit year)
//   Sun Dec  6 08:00:00 2026
// A two-digit year is the year with those digits that lies less than 50
// years before today's year or at most 50 after it: one that would lie more
// than 50 years ahead is the most recent past year with those digits. The
// result is a plain calendar value in GMT; no value when the text does not
// read.
std::optional<QDateTime> readHttpDate(const QString &text, const QDate &today);

// The clock from the response headers: the Date header's GMT time plus
// eight hours, or `localNow` when the headers carry no usable date.
// `localNow` also dates two-digit years.
QDateTime clockFromHeaders(const QString &headers, const QDateTime &localNow);

struct NetworkClockOptions {
    std::chrono::milliseconds requestLimit = kResponseWaitLimit;
    std::chrono::milliseconds firstRetry = kFirstClockRetry;
    std::chrono::milliseconds longestRetry = kLongestClockRetry;
};

class NetworkClock : public QObject
{
    Q_OBJECT
public:
    // Asks `timeSourceUrl` through http; the computer's own time comes from
    // localTime. Both must outlive the clock.
    NetworkClock(HttpClient *http, const ClockSource *localTime, const QString &timeSourceUrl,
                 NetworkClockOptions options = {}, QObject *parent = nullptr);

    // The clock as a plain calendar value; no value until first set.
    std::optional<QDateTime> now() const { return m_now; }
    // The clock as date-time text ("2026-12-06 16:01:45"); empty until set.
    QString text() const;

    // Asks the time source; synced() tells the outcome. A time source that
    // does not answer leaves the clock as it is; while the clock has never
    // been set, it is asked again after a pause that grows, until it is.
    // Does nothing while a request is under way.
    void sync();
    // Whether a request is under way. Only tests ask, to hold that a sync
    // meanwhile sends no second request.
    bool isSyncing() const { return m_syncing; }

    // One second passes: a set clock advances by it.
    void tick();

    // The pause before the next try to set a clock that was never set; zero
    // when none is planned. Only tests ask, to hold that it grows until the
    // clock is set.
    std::chrono::milliseconds setRetryPause() const
    {
        return m_setRetry.isActive() ? m_setBackoff.current() : std::chrono::milliseconds(0);
    }

signals:
    void synced(bool answered);

private:
    void finishSync(bool answered, const QString &headers);

    HttpClient *m_http;
    const ClockSource *m_localTime;
    QString m_timeSourceUrl;
    NetworkClockOptions m_options;
    std::optional<QDateTime> m_now;
    bool m_syncing = false;
    Backoff m_setBackoff;
    QTimer m_setRetry;
};

} // namespace marovi
