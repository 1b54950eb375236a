#include "clock/networkclock.h"

#include "clock/datetimetext.h"

#include <QRegularExpression>
#include <QStringList>

namespace marovi {

std::optional<QString> dateHeaderValue(const QString &headers)
{
    const QStringList lines = headers.split(QStringLiteral("\r\n"));
    for (const QString &line : lines) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0 ||
            line.left(colon).trimmed().compare(QLatin1String("date"), Qt::CaseInsensitive) != 0)
            continue;
        QString value = line.mid(colon + 1);
        // Blanks only, as a header value is trimmed of nothing else.
        while (value.startsWith(QLatin1Char(' ')))
            value.remove(0, 1);
        while (value.endsWith(QLatin1Char(' ')))
            value.chop(1);
        return value;
    }
    return std::nullopt;
}

namespace {

int monthNumber(const QString &name)
{
    static const QStringList months = {
        QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"), QStringLiteral("apr"),
        QStringLiteral("may"), QStringLiteral("jun"), QStringLiteral("jul"), QStringLiteral("aug"),
        QStringLiteral("sep"), QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec")};
    return int(months.indexOf(name.toLower())) + 1;
}

// The year of a two-digit year: the one with those digits that lies less
// than 50 years before this year or at most 50 after it. So a year more
// than 50 years ahead is the most recent past one with those digits.
int fullYear(int twoDigits, const QDate &today)
{
    const int thisYear = today.isValid() ? today.year() : 2000;
    int year = thisYear - thisYear % 100 + twoDigits;
    if (year - thisYear > 50)
        year -= 100;
    else if (thisYear - year >= 50)
        year += 100;
    return year;
}

} // namespace

std::optional<QDateTime> readHttpDate(const QString &text, const QDate &today)
{
    // IMF-fixdate, with the older "-" between day, month and year allowed,
    // and RFC 850's dashed form with a two-digit year. Any day name: it is
    // not checked against the date.
    static const QRegularExpression fixdate(
        QStringLiteral("^[A-Za-z]+, *([0-9]{1,2})(?:[ -]([A-Za-z]{3})[ -]([0-9]{4})|"
                       "-([A-Za-z]{3})-([0-9]{2})) +([0-9]{1,2}):([0-9]{1,2}):([0-9]{1,2}) +GMT$"),
        QRegularExpression::CaseInsensitiveOption);
    // asctime: "Sun Dec  6 08:00:00 2026", in GMT without saying so.
    static const QRegularExpression asctime(
        QStringLiteral("^[A-Za-z]{3} +([A-Za-z]{3}) +([0-9]{1,2}) +"
                       "([0-9]{1,2}):([0-9]{1,2}):([0-9]{1,2}) +([0-9]{4})$"));
    int day = 0;
    int month = 0;
    int year = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (const QRegularExpressionMatch match = fixdate.match(text); match.hasMatch()) {
        day = match.captured(1).toInt();
        if (match.hasCaptured(2)) {
            month = monthNumber(match.captured(2));
            year = match.captured(3).toInt();
        } else {
            month = monthNumber(match.captured(4));
            year = fullYear(match.captured(5).toInt(), today);
        }
        hour = match.captured(6).toInt();
        minute = match.captured(7).toInt();
        second = match.captured(8).toInt();
    } else if (const QRegularExpressionMatch match = asctime.match(text); match.hasMatch()) {
        month = monthNumber(match.captured(1));
        day = match.captured(2).toInt();
        hour = match.captured(3).toInt();
        minute = match.captured(4).toInt();
        second = match.captured(5).toInt();
        year = match.captured(6).toInt();
    } else {
        return std::nullopt;
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (month == 0 || !date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

QDateTime clockFromHeaders(const QString &headers, const QDateTime &localNow)
{
    std::optional<QDateTime> gmt;
    if (const std::optional<QString> value = dateHeaderValue(headers))
        gmt = readHttpDate(*value, localNow.date());
    // Without a usable date the computer's own time stands in, unconverted.
    return gmt ? addSeconds(*gmt, 8 * 3600) : plainDateTime(localNow);
}

NetworkClock::NetworkClock(HttpClient *http, const ClockSource *localTime,
                           const QString &timeSourceUrl, NetworkClockOptions options,
                           QObject *parent)
    : QObject(parent), m_http(http), m_localTime(localTime), m_timeSourceUrl(timeSourceUrl),
      m_options(options), m_setBackoff(options.firstRetry, options.longestRetry)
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
        m_now = clockFromHeaders(headers, m_localTime->localNow());
        m_setBackoff.reset();
    } else if (!m_now) {
        // A clock that was never set shows nothing: ask again, sooner than
        // the next refresh would.
        m_setRetry.start(m_setBackoff.next());
    }
    emit synced(answered);
}

void NetworkClock::tick()
{
    if (m_now)
        m_now = addSeconds(*m_now, 1);
}

} // namespace marovi
