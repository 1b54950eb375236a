/*
 * Formats and parses date-time values by their calendar fields alone. Both formatDateTime
 * overloads reduce their input to a date and a time and pass them to formatFields, which builds
 * the text for a style code. parseDateTime reads text through one anchored regular expression. The
 * arithmetic helpers rebuild their inputs in Qt::UTC, so only the field values count.
 */
#include "clock/datetimetext.h"

#include <QRegularExpression>

namespace marovi {

namespace {

QString twoDigits(int value)
{
    // Pads to width 2 with '0': 7 gives "07" and 12 stays "12"; a longer number is not cut.
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

std::optional<QString> formatFields(const QDate &date, const QTime &time, int style)
{
    // The year is not padded: year 987 gives "987".
    const QString Y = QString::number(date.year());
    const QString M = twoDigits(date.month());
    const QString D = twoDigits(date.day());
    const QString h = twoDigits(time.hour());
    const QString n = twoDigits(time.minute());
    const QString s = twoDigits(time.second());
    const QChar dash = u'-';
    const QChar colon = u':';
    switch (style) {
    case 1:
        return Y + dash + M + dash + D + u' ' + h + colon + n + colon + s;
    case 2:
        return Y + dash + M + dash + D;
    case 3:
        return h + colon + n + colon + s;
    case 4:
        return Y + u'年' + M + u'月' + D + u'日';
    case 5:
        return Y + dash + M + QStringLiteral("-01");
    case 7:
        return Y;
    case 8:
        return M;
    case 9:
        return D;
    case 10:
        // The first month of the quarter: May gives (5-1)/3*3+1 = 4, so "2017-04-01"; December
        // gives 11/3*3+1 = 10.
        return Y + dash + twoDigits((date.month() - 1) / 3 * 3 + 1) + QStringLiteral("-01");
    case 11:
        return Y + M + D;
    case 12:
        return M + dash + D;
    case 13:
        return n + colon + s;
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<QString> formatDateTime(const std::optional<QDateTime> &value, int style)
{
    if (!value || !value->isValid())
        return std::nullopt;
    // For a date-time input, style 0 means style 1.
    if (style == 0)
        style = 1;
    return formatFields(value->date(), value->time(), style);
}

std::optional<QString> formatDateTime(const QString &text, int style)
{
    const std::optional<QDateTime> value = parseDateTime(text);
    if (!value)
        return std::nullopt;
    // Style 0 returns the text unchanged, but only after it has parsed, so text that is not a
    // date-time still gives no value.
    if (style == 0)
        return text;
    return formatFields(value->date(), value->time(), style);
}

std::optional<QDateTime> parseDateTime(const QString &text)
{
    // Group 2 captures the first separator and \2 requires the same one again, so "2017-05/08"
    // fails. The time is optional, and its seconds are optional within it.
    static const QRegularExpression form(
        QStringLiteral("^ *([0-9]{1,4})([-/])([0-9]{1,2})\\2([0-9]{1,2})"
                       "(?:(?: +|T)([0-9]{1,2}):([0-9]{1,2})(?::([0-9]{1,2}))?)? *$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(3).toInt(),
                     match.captured(4).toInt());
    QTime time(0, 0, 0);
    // Hour and minute are captured together, so checking group 5 is enough: "2017-5-8 9:3" gives
    // 09:03:00.
    if (match.capturedLength(5) > 0) {
        const int second = match.capturedLength(7) > 0 ? match.captured(7).toInt() : 0;
        time = QTime(match.captured(5).toInt(), match.captured(6).toInt(), second);
    }
    // Out-of-range fields make QDate or QTime invalid instead of rolling over, so "2017-02-30" or
    // "24:00" gives no value.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

QDateTime plainDateTime(const QDateTime &value)
{
    // Keeps the fields and drops the zone: 09:00 in any zone becomes 09:00 UTC, so arithmetic
    // never crosses a daylight-saving shift.
    return QDateTime(value.date(), value.time(), Qt::UTC);
}

QDateTime addSeconds(const QDateTime &value, qint64 seconds)
{
    return plainDateTime(value).addSecs(seconds);
}

qint64 secondsBetween(const QDateTime &from, const QDateTime &to)
{
    // Integer division cuts towards zero: -1500 ms gives -1.
    return plainDateTime(from).msecsTo(plainDateTime(to)) / 1000;
}

} // namespace marovi
