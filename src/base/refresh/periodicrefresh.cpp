/*
 * Drives refreshes from the heartbeat. Each tick() advances the clock, and once start() has run,
 * every m_period ticks call run() to ask for the service information. That report triggers a clock
 * sync, and the clock's synced signal ends the refresh with refreshed(). Two flags make each
 * signal count only when its step is awaited.
 */
#include "refresh/periodicrefresh.h"

#include "clock/networkclock.h"
#include "serviceinfo/serviceinfo.h"

namespace marovi {

PeriodicRefresh::PeriodicRefresh(ServiceInfoRequest *serviceInfo, NetworkClock *clock,
                                 std::chrono::seconds period, QObject *parent)
    : QObject(parent), m_serviceInfo(serviceInfo), m_clock(clock), m_period(period)
{
    connect(m_serviceInfo, &ServiceInfoRequest::finished, this,
            &PeriodicRefresh::onServiceInfoDone);
    connect(m_clock, &NetworkClock::synced, this, &PeriodicRefresh::onClockDone);
}

void PeriodicRefresh::start()
{
    if (m_started)
        return;
    m_started = true;
    m_counted = std::chrono::seconds(0);
    m_clock->sync();
}

void PeriodicRefresh::tick()
{
    // The clock advances on every beat, even before start().
    m_clock->tick();
    if (!m_started)
        return;
    ++m_counted;
    // With a period of 600, start() sets the count to 0, and the 600th tick brings it to 600, runs
    // the refresh and resets it.
    if (m_counted < m_period)
        return;
    m_counted = std::chrono::seconds(0);
    run();
}

void PeriodicRefresh::run()
{
    if (m_askingService)
        return;
    m_askingService = true;
    // An asking already under way (a retry of the start-up's) reports to
    // this refresh too.
    m_serviceInfo->start();
}

void PeriodicRefresh::onServiceInfoDone()
{
    if (!m_askingService)
        return;
    m_askingService = false;
    m_awaitingClock = true;
    m_clock->sync();
}

void PeriodicRefresh::onClockDone(bool answered)
{
    if (!m_awaitingClock)
        return;
    m_awaitingClock = false;
    emit refreshed(answered);
}

} // namespace marovi
