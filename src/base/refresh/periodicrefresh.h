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
    bool isStarted() const { return m_started; }
    std::chrono::seconds period() const { return m_period; }
    // The seconds (beats) until the next refresh is due.
    std::chrono::seconds untilDue() const { return m_period - m_counted; }

    // One beat of the heartbeat: the clock advances by a second; on the
    // beat that ends a period, the refresh runs, unless the last one is
    // still running (then this period's is left out, not doubled).
    void tick();

    // Runs a refresh now: the service information, then the clock. Does
    // nothing while one is running.
    void run();
    bool isRunning() const { return m_step != Step::Idle; }

signals:
    // A refresh ended; answered tells whether the time source answered.
    void refreshed(bool answered);

private:
    enum class Step { Idle, ServiceInfo, Clock };

    void onServiceInfoDone();
    void onClockDone(bool answered);

    ServiceInfoRequest *m_serviceInfo;
    NetworkClock *m_clock;
    std::chrono::seconds m_period;
    std::chrono::seconds m_counted{0};
    bool m_started = false;
    Step m_step = Step::Idle;
};

} // namespace marovi
