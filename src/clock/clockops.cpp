// The window's clock work: setting the network clock from the time source,
// the periodic refresh, and the one-second tick with the export text.
#include "app/appstate.h"
#include "app/exporttextbox.h"
#include "app/tavik.h"
#include "clock/clocksource.h"
#include "clock/exporttext.h"
#include "clock/netclock.h"
#include "net/datetimetext.h"
#include "net/httprequest.h"

namespace marovi {

using namespace kestro_tools;

void Tavik::sync_net_clock()
{
    AppState &state = appState();
    // No tick runs while the clock waits for the time source: ticks that
    // fall into the wait are dropped, not made up.
    const bool ticking = count_down.isActive();
    count_down.stop();
    const std::optional<QString> headers =
        fetchResponseHeaders(networkManager(), m_timeSourceUrl, m_clockRequestLimit);
    if (ticking)
        count_down.start();
    m_clockAnswered = headers.has_value();
    if (!headers)
        return;
    const ClockReading reading =
        clockFromHeaders(*headers, state.refreshPeriod, m_clockSource->localNow());
    state.networkClock = reading.clock;
    state.refreshDeadline = reading.deadline;
}

void Tavik::periodic_refresh()
{
    m_refreshing = true;
    init_var();
    sync_net_clock();
    m_refreshing = false;
    // A time source that did not answer is asked again after a pause that
    // doubles up to the refresh period, not at every tick.
    if (m_clockAnswered) {
        m_refreshBackoff = {};
    } else {
        const std::chrono::milliseconds longest(qint64(appState().refreshPeriod) * 1000);
        m_refreshBackoff =
            m_refreshBackoff.count() == 0 ? kFirstRefreshBackoff : m_refreshBackoff * 2;
        m_refreshBackoff = std::max(std::min(m_refreshBackoff, longest), kFirstRefreshBackoff);
        m_sinceRefresh.start();
    }
}

void Tavik::tick()
{
    advanceClock();
    exportFromPage();
}

void Tavik::exportFromPage()
{
    // A page that has not answered the last read is not asked again; one
    // that never answers leaves the last export in place.
    if (m_exportReadPending) {
        ++m_pageReadsSkipped;
        return;
    }
    m_exportReadPending = true;
    m_pageScript->readGlobals(
        {QStringLiteral("tzIss"), QStringLiteral("tzNums")},
        [this](const PageScript::Reading &reading) {
            m_exportReadPending = false;
            if (reading.answered)
                outplan->setText(exportText(reading.values.value(0), reading.values.value(1)));
        });
}

void Tavik::advanceClock()
{
    AppState &state = appState();
    if (state.networkClock.isEmpty())
        return;
    const std::optional<QDateTime> clock = parseDateTime(state.networkClock);
    if (!clock)
        return;
    const QDateTime next = addSeconds(*clock, 1);
    if (const std::optional<QString> text = formatDateTime(next, 1))
        state.networkClock = *text;
    if (state.refreshDeadline.isEmpty())
        return;
    const std::optional<QDateTime> deadline = parseDateTime(state.refreshDeadline);
    if (!deadline || secondsBetween(*deadline, next) < 0)
        return;
    // A tick inside the refresh's wait for the service must not start a
    // second refresh.
    if (m_refreshing)
        return;
    if (m_refreshBackoff.count() != 0 && m_sinceRefresh.elapsed() < m_refreshBackoff.count())
        return;
    periodic_refresh();
}

} // namespace marovi
