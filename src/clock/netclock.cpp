/*
 * Reads the time from a web server's Date response header and turns it into the network clock
 * text. fetchResponseHeaders sends the request and blocks in a local event loop until headers
 * arrive, the reply ends or the time limit passes. cutDateText then isolates the date and
 * readHttpDate parses it. clockFromHeaders adds eight hours to give the clock, and the refresh
 * period on top of that to give the refresh deadline.
 */
#include "clock/netclock.h"

#include "net/datetimetext.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>

namespace marovi {

using kestro_tools::addSeconds;
using kestro_tools::formatDateTime;

std::optional<QString> fetchResponseHeaders(QNetworkAccessManager *manager, const QString &url,
                                            std::chrono::milliseconds limit)
{
    const QUrl address(url);
    if (!manager || !address.isValid())
        return std::nullopt;
    QNetworkRequest request(address);
    // These headers and AlwaysNetwork ask for a fresh reply from the server, not a cached one
    // whose Date would be old.
    request.setRawHeader("If-Modified-Since", "0");
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Connection", "close");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);

    QNetworkReply *reply = manager->get(request);
    QEventLoop wait;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &wait, &QEventLoop::quit);
    // Only the headers matter: stop as soon as they are in, whatever the body.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &wait, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    deadline.start(limit);
    // Neither clicks nor keys are handled meanwhile; painting goes on.
    wait.exec(QEventLoop::ExcludeUserInputEvents);

    std::optional<QString> headers;
    // A status code exists once a response's headers have arrived; a timeout or a network failure
    // before that leaves no value.
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        QString text;
        for (const auto &[name, value] : reply->rawHeaderPairs())
            text += QString::fromLatin1(name) + QStringLiteral(": ") + QString::fromLatin1(value) +
                    QStringLiteral("\r\n");
        headers = text;
    }
    // Aborting stops the body download, which was never waited for; the reply is freed once
    // control returns to the event loop.
    reply->abort();
    reply->deleteLater();
    return headers;
}

std::optional<QString> cutDateText(const QString &headers)
{
    qsizetype p = headers.indexOf(QStringLiteral("date:"), 0, Qt::CaseInsensitive);
    if (p < 0)
        return std::nullopt;
    p = headers.indexOf(QLatin1Char(','), p);
    // Example: "Date: Sun, <day month year time> GMT\r\n" leaves " <day month year time> GMT\r\n",
    // whose leading blank is removed next. With no comma, the whole header text is searched.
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
    // An unknown month name gives index -1, so month 0, which the check below refuses.
    const int month = months.indexOf(match.captured(2).toLower()) + 1;
    const QDate date(match.captured(3).toInt(), month, match.captured(1).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(),
                     match.captured(6).toInt());
    // Fields out of range, such as day 31 of a 30-day month, hour 24 or second 60, are refused
    // here.
    if (month == 0 || !date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

ClockReading clockFromHeaders(const QString &headers, qint64 refreshPeriod,
                              const QDateTime &localNow)
{
    std::optional<QDateTime> gmt;
    if (const std::optional<QString> dateText = cutDateText(headers))
        gmt = readHttpDate(*dateText);
    // Without a usable date the computer's own time stands in, unconverted.
    const QDateTime clock =
        gmt ? addSeconds(*gmt, 8 * 3600) : kestro_tools::plainDateTime(localNow);
    // Example: 07:51:46 GMT becomes 15:51:46; with a refresh period of 600 seconds, the deadline
    // is 16:01:46.
    return {formatDateTime(clock, 1).value_or(QString()),
            formatDateTime(addSeconds(clock, refreshPeriod), 1).value_or(QString())};
}

} // namespace marovi
