// The periodic refresh: every refresh period the service information is
// asked for again, then the clock is synced with the time source. It
// follows the heartbeat, which it passes on to the clock first.
#pragma once

#include <QObject>

#include <chrono>

namespace marovi {

class NetworkClock;
class ServiceInfoRequest;

// How often the service information and the clock are refreshed.
inline constexpr std::chrono::seconds kRefreshPeriod{600};

class PeriodicRefresh : public QObject
{
    Q_OBJECT
public:
    // serviceInfo and clock must outlive the refresh. Whoever else starts
    // serviceInfo gets its report through its own finished() signal, as the
    // refresh's is.
    PeriodicRefresh(ServiceInfoRequest *serviceInfo, NetworkClock *clock,
                    std::chrono::seconds period = kRefreshPeriod, QObject *parent = nullptr);

    // Syncs the clock and starts counting: a refresh runs at the end of
    // every period from now on, whether or not the clock was ever set.
    // Does nothing when already started.
    void start();
    // Only tests ask, to hold when the counting starts (at the end of the
    // start-up delay, not before).
    bool isStarted() const { return m_started; }
    std::chrono::seconds period() const { return m_period; }
    // The seconds (beats) until the next refresh is due. Only tests ask, to
    // hold that a refresh ends every period, counted from the start.
    std::chrono::seconds untilDue() const { return m_period - m_counted; }

    // One beat of the heartbeat: the clock advances by a second; on the
    // beat that ends a period, the refresh runs.
    void tick();

    // Runs a refresh now: the service information, then the clock's sync.
    // While the service information of the last refresh is still being
    // asked for, nothing: that refresh is not doubled. A clock's sync still
    // under way does not hold the refresh up; it ends the new refresh's
    // clock step too (the clock never asks twice at once).
    void run();
    // The service information step of a refresh is under way.
    bool isRunning() const { return m_askingService; }

signals:
    // The clock step of a refresh ended; answered tells whether the time
    // source answered.
    void refreshed(bool answered);

private:
    void onServiceInfoDone();
    void onClockDone(bool answered);

    ServiceInfoRequest *m_serviceInfo;
    NetworkClock *m_clock;
    std::chrono::seconds m_period;
    std::chrono::seconds m_counted{0};
    bool m_started = false;
    bool m_askingService = false;
    bool m_awaitingClock = false;
};

} // namespace marovi
