#include "clock/networkclock.h"

#include "clock/datetimetext.h"
#include "net/httpexchange.h"

#include <QRegularExpression>

namespace marovi {

std::optional<QString> cutDateText(const QString &headers)
{
    qsizetype p = headers.indexOf(QStringLiteral("date:"), 0, Qt::CaseInsensitive);
    if (p < 0)
        return std::nullopt;
    p = headers.indexOf(QLatin1Char(','), p);
    QString text = p < 0 ? headers : headers.mid(p + 1);
    // Blanks only, as the header text is trimmed of nothing else.
    while (text.startsWith(QLatin1Char(' ')))
        text.remove(0, 1);
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    const qsizetype gmt = text.indexOf(QStringLiteral(" GMT"), 0, Qt::CaseInsensitive);
    if (gmt < 0)
        return std::nullopt;
    return text.left(gmt);
}

std::optional<QDateTime> readHttpDate(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("^\\s*([0-9]{1,2})[ -]([A-Za-z]{3})[ -]([0-9]{4})\\s+"
                       "([0-9]{1,2}):([0-9]{1,2}):([0-9]{1,2})\\s*$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    static const QStringList months = {
        QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"), QStringLiteral("apr"),
        QStringLiteral("may"), QStringLiteral("jun"), QStringLiteral("jul"), QStringLiteral("aug"),
        QStringLiteral("sep"), QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec")};
    const int month = months.indexOf(match.captured(2).toLower()) + 1;
    const QDate date(match.captured(3).toInt(), month, match.captured(1).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(),
                     match.captured(6).toInt());
    if (month == 0 || !date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

ClockReading clockFromHeaders(const QString &headers, std::chrono::seconds refreshPeriod,
                              const QDateTime &localNow)
{
    std::optional<QDateTime> gmt;
    if (const std::optional<QString> dateText = cutDateText(headers))
        gmt = readHttpDate(*dateText);
    // Without a usable date the computer's own time stands in, unconverted.
    const QDateTime clock = gmt ? addSeconds(*gmt, 8 * 3600) : plainDateTime(localNow);
    return {clock, addSeconds(clock, refreshPeriod.count())};
}

NetworkClock::NetworkClock(HttpClient *http, const ClockSource *localTime,
                           const QString &timeSourceUrl, NetworkClockOptions options,
                           QObject *parent)
    : QObject(parent), m_http(http), m_localTime(localTime), m_timeSourceUrl(timeSourceUrl),
      m_options(options), m_refreshBackoff(options.firstBackoff, options.firstBackoff),
      m_setBackoff(options.firstBackoff, options.firstBackoff)
{
    m_setRetry.setSingleShot(true);
    connect(&m_setRetry, &QTimer::timeout, this, &NetworkClock::sync);
}

QString NetworkClock::text() const
{
    return m_now ? formatDateTime(*m_now, 1).value_or(QString()) : QString();
}

void NetworkClock::sync()
{
    if (m_syncing)
        return;
    m_syncing = true;
    HttpRequest request = HttpRequest::get(m_timeSourceUrl);
    request.limit = m_options.requestLimit;
    request.headersOnly = true;
    request.headers = {
        {"If-Modified-Since", "0"}, {"Cache-Control", "no-cache"}, {"Connection", "close"}};
    m_http->send(request, this, [this](const HttpResult &result) {
        finishSync(result.complete(), result.headerText);
    });
}

void NetworkClock::finishSync(bool answered, const QString &headers)
{
    m_syncing = false;
    m_setRetry.stop();
    if (answered) {
        const ClockReading reading =
            clockFromHeaders(headers, m_refreshPeriod, m_localTime->localNow());
        m_now = reading.clock;
        m_deadline = reading.deadline;
        m_ticksToDeadline = m_refreshPeriod.count();
        m_setBackoff.reset();
    } else if (!m_now) {
        // Without a clock there is no deadline, and so no refresh: ask
        // again until the time source answers.
        m_setBackoff.setLongest(m_refreshPeriod);
        m_setRetry.start(m_setBackoff.next());
    }
    if (m_refreshing) {
        m_refreshing = false;
        // A time source that did not answer is asked again after a pause
        // that doubles up to the refresh period, not at every tick.
        if (answered) {
            m_refreshBackoff.reset();
        } else {
            m_refreshBackoff.setLongest(m_refreshPeriod);
            m_refreshBackoff.next();
            m_sinceRefresh.start();
        }
    }
    emit synced(answered);
}

void NetworkClock::tick()
{
    if (!m_now)
        return;
    m_now = addSeconds(*m_now, 1);
    if (m_ticksToDeadline > 0)
        --m_ticksToDeadline;
    if (!m_deadline || m_ticksToDeadline > 0)
        return;
    if (m_refreshing)
        return;
    const std::chrono::milliseconds pause = m_refreshBackoff.current();
    if (pause.count() != 0 && m_sinceRefresh.elapsed() < pause.count())
        return;
    m_refreshing = true;
    emit refreshDue();
}

} // namespace marovi
