// Date and time helpers.
//
// Date-time values here are plain calendar values without a time zone: the
// helpers work on the date and time fields and return QDateTime values in
// Qt::UTC, so that no daylight-saving gap or overlap of the machine's zone
// can shift a result.
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace marovi {

// Turns a date-time value into text by a style code:
//   1 "2017-05-08 09:03:07"   2 "2017-05-08"   3 "09:03:07"   4 "2017年05月08日"
//   5 "2017-05-01"   7 "2017"   8 "05"   9 "08"   10 "2017-04-01" (quarter)
//   11 "20170508"   12 "05-08"   13 "03:07"
// Style 0 gives the value itself: the text as given for a text input, the
// date-time text (style 1) for a date-time input. No value in gives no value
// out for every style; a value that is not a date-time (an invalid QDateTime,
// a text that does not read as one) gives no value; style 6 and styles that
// the table does not list give no value.
// Pass std::nullopt for no value.
std::optional<QString> formatDateTime(const std::optional<QDateTime> &value, int style);

// The same for a text value: a text that reads as a date-time (see
// parseDateTime) is formatted by its fields.
std::optional<QString> formatDateTime(const QString &text, int style);

// Reads a date-time text back: "yyyy-MM-dd hh:mm:ss" (the date-time text;
// a year before 1000 has fewer digits, as formatDateTime writes it), also
// with "/" between the date fields, one- or two-digit month, day, hour,
// minute and second, the seconds or the whole time left out (midnight), and
// "T" instead of the blank; surrounding blanks are ignored. Digits are ASCII
// digits. Returns a plain calendar value (in Qt::UTC), or no value when the
// text is not such a date-time or names a date or time that does not exist.
std::optional<QDateTime> parseDateTime(const QString &text);

// The plain calendar value of value's date and time fields (in Qt::UTC).
QDateTime plainDateTime(const QDateTime &value);

// value plus seconds (negative: minus), as plain calendar arithmetic.
QDateTime addSeconds(const QDateTime &value, qint64 seconds);

// Whole seconds from `from` to `to` (negative when `to` is earlier), as plain
// calendar arithmetic on the date and time fields; parts of a second are cut
// off towards zero. Only tests call it: the clock's arithmetic (adding
// seconds, the difference of two date-times) is checked with it.
qint64 secondsBetween(const QDateTime &from, const QDateTime &to);

} // namespace marovi
