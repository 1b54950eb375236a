// The network clock: the service's time (eight hours ahead of GMT), set from
// the Date header of a web server and advanced by the one-second tick, with
// the deadline of the next periodic refresh.
#pragma once

#include "clock/backoff.h"
#include "clock/clocksource.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

namespace marovi {

class HttpClient;

// How long the clock waits for the time source before it counts as
// unanswered.
inline constexpr std::chrono::milliseconds kClockRequestLimit{5000};
// The first pause before a due refresh is tried again after the time source
// did not answer, and before a clock that was never set is asked for again;
// it doubles up to the refresh period.
inline constexpr std::chrono::milliseconds kFirstRefreshBackoff{10000};

// Cuts the date out of the header text: after the comma that follows the
// first "date:", up to " GMT" ("06 Dec 2026 07:51:46"). No value when there
// is no "date:" or no " GMT" after it.
std::optional<QString> cutDateText(const QString &headers);

// Reads a cut date text (day, English month abbreviation, year, time) as a
// plain calendar value, whatever the system locale; no value when it does
// not read.
std::optional<QDateTime> readHttpDate(const QString &text);

struct ClockReading {
    QDateTime clock;    // plain calendar value, UTC+8
    QDateTime deadline; // clock plus the refresh period
};

// The clock and refresh deadline from the response headers: the header's
// GMT time plus eight hours, or `localNow` when the headers carry no usable
// date.
ClockReading clockFromHeaders(const QString &headers, std::chrono::seconds refreshPeriod,
                              const QDateTime &localNow);

struct NetworkClockOptions {
    std::chrono::milliseconds requestLimit = kClockRequestLimit;
    std::chrono::milliseconds firstBackoff = kFirstRefreshBackoff;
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
    std::optional<QDateTime> refreshDeadline() const { return m_deadline; }

    // Zero until the start-up delay has passed, then ten minutes.
    std::chrono::seconds refreshPeriod() const { return m_refreshPeriod; }
    void setRefreshPeriod(std::chrono::seconds period) { m_refreshPeriod = period; }

    // Asks the time source; synced() tells the outcome. A time source that
    // does not answer leaves the clock as it is; while the clock has never
    // been set, it is asked again after a pause that grows, until it is.
    // Does nothing while a request is under way.
    void sync();
    bool isSyncing() const { return m_syncing; }

    // One second passes. On the tick that reaches the refresh deadline,
    // refreshDue() is emitted, unless a refresh is running or the pause
    // after an unanswered time source has not passed. The refresh ends with
    // the owner's next sync(). The deadline is counted in ticks from the
    // answer that set it, not found by comparing dates: whatever date the
    // time source gives, the refresh runs once per refresh period.
    void tick();
    bool isRefreshing() const { return m_refreshing; }
    // The pause in force after unanswered refreshes; zero after an answer.
    std::chrono::milliseconds backoff() const { return m_refreshBackoff.current(); }
    // The pause before the next try to set a clock that was never set; zero
    // when none is planned.
    std::chrono::milliseconds setRetryPause() const
    {
        return m_setRetry.isActive() ? m_setBackoff.current() : std::chrono::milliseconds(0);
    }

signals:
    void synced(bool answered);
    void refreshDue();

private:
    void finishSync(bool answered, const QString &headers);

    HttpClient *m_http;
    const ClockSource *m_localTime;
    QString m_timeSourceUrl;
    NetworkClockOptions m_options;
    std::optional<QDateTime> m_now;
    std::optional<QDateTime> m_deadline;
    qint64 m_ticksToDeadline = 0; // ticks still to come before the deadline
    std::chrono::seconds m_refreshPeriod{0};
    bool m_syncing = false;
    bool m_refreshing = false;
    Backoff m_refreshBackoff;
    QElapsedTimer m_sinceRefresh;
    Backoff m_setBackoff;
    QTimer m_setRetry;
};

} // namespace marovi
