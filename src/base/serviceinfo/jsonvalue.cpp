/*
 * Reads members of a JSON object reply and turns them into text the way a script engine would.
 * JsonReply parses the text once, drops a leading byte order mark, and keeps the result only when
 * it is an object. value() walks a dotted key one member at a time and wraps what it finds with
 * JsonValue::fromJson. toText() then renders that value through elementText and ecmaNumberText.
 */
#include "serviceinfo/jsonvalue.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace marovi {

namespace {

// ECMAScript's Number::toString(10) of value.
QString ecmaNumberText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (value == 0)
        return QStringLiteral("0"); // +0 and -0
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Negative values get the sign in front of the positive value's text, so the cases below only
    // ever see positive finite values.
    if (value < 0)
        return QLatin1Char('-') + ecmaNumberText(-value);

    // The shortest digits that read back as value: d.ddd e±x.
    char buffer[64];
    // Scientific form with no precision gives the shortest digits that read back as value; for
    // example, 1.5 gives 1.5e+00.
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (ec != std::errc())
        return QString::number(value, 'g', 17);
    const std::string text(buffer, end);
    const std::size_t ePos = text.find('e');
    std::string digits = text.substr(0, ePos);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const int k = int(digits.size());
    // Worked example: 123.45 gives 1.2345e+02, so digits is 12345, k is 5 and n is 3, since
    // 0.12345 × 10^3 is the value.
    const int n = std::stoi(text.substr(ePos + 1)) + 1; // value = 0.digits × 10^n

    std::string out;
    // Worked cases: 1e20 (k 1, n 21) gives 1 followed by 20 zeros. 123.45 (n 3) puts the point
    // after three digits. 0.001 (1e-03, n -2) gives 0.001. 1e-7 (n -6) and 1e21 (n 22) fall to the
    // exponent form, as 1e-7 and 1e+21.
    if (k <= n && n <= 21) {
        out = digits + std::string(std::size_t(n - k), '0');
    } else if (0 < n && n <= 21) {
        out = digits.substr(0, std::size_t(n)) + '.' + digits.substr(std::size_t(n));
    } else if (-6 < n && n <= 0) {
        out = "0." + std::string(std::size_t(-n), '0') + digits;
    } else {
        const int exponent = n - 1;
        out = digits.substr(0, 1);
        if (k > 1)
            out += '.' + digits.substr(1);
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        out += std::to_string(std::abs(exponent));
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

} // namespace

namespace {

// Declared ahead because arrayText and elementText call each other for nested arrays.
QString elementText(const QJsonValue &value);

QString arrayText(const QJsonArray &array)
{
    QStringList parts;
    parts.reserve(array.size());
    for (const QJsonValue &element : array)
        parts << elementText(element);
    // Elements are joined with no brackets, so [1,[2,3],null] gives "1,2,3,", because null writes
    // as empty text.
    return parts.join(QLatin1Char(','));
}

// ECMAScript's ToString, with null and undefined as empty text (as
// Array.prototype.join writes them, and as the callers convert them).
QString elementText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return ecmaNumberText(value.toDouble());
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array:
        return arrayText(value.toArray());
    case QJsonValue::Object:
        return QStringLiteral("[object Object]");
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

// An ECMAScript IdentifierName (without escapes).
bool isIdentifierName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        // The first character must be a letter, $, _ or a letter number. Later characters may also
        // be combining marks, decimal digits, connector punctuation or the two joiners. So "a1"
        // passes, while "1a" and "a-b" fail.
        const bool start =
            c.isLetter() || c == u'$' || c == u'_' || c.category() == QChar::Number_Letter;
        const bool part = start || c.category() == QChar::Mark_NonSpacing ||
                          c.category() == QChar::Mark_SpacingCombining ||
                          c.category() == QChar::Number_DecimalDigit ||
                          c.category() == QChar::Punctuation_Connector || c == QChar(0x200C) ||
                          c == QChar(0x200D);
        if (i == 0 ? !start : !part)
            return false;
    }
    return true;
}

} // namespace

JsonValue JsonValue::fromJson(const QJsonValue &value)
{
    JsonValue result;
    switch (value.type()) {
    case QJsonValue::Null:
        result.m_kind = Kind::Null;
        break;
    case QJsonValue::Bool:
        result.m_kind = Kind::Bool;
        break;
    case QJsonValue::Double:
        result.m_kind = Kind::Number;
        break;
    case QJsonValue::String:
        result.m_kind = Kind::Text;
        break;
    case QJsonValue::Array:
        result.m_kind = Kind::Array;
        break;
    case QJsonValue::Object:
        result.m_kind = Kind::Object;
        break;
    case QJsonValue::Undefined:
        // Undefined keeps the default result, whose m_value is also Undefined, so it compares
        // equal to JsonValue().
        return result;
    }
    result.m_value = value;
    return result;
}

QString JsonValue::toText() const
{
    return elementText(m_value);
}

JsonReply::JsonReply(const QString &reply)
{
    QString text = reply;
    // A script engine takes a leading byte order mark as white space.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // A parse error or a top-level array leaves m_document null, and every value() then gives no
    // value.
    if (error.error == QJsonParseError::NoError && document.isObject())
        m_document = document;
}

JsonValue JsonReply::value(const QString &key) const
{
    if (!m_document.isObject())
        return {};
    // "a.b" on {"a":{"b":2}} reads 2. "a..b" holds an empty name, and "a.b" on {"a":5} meets a
    // non-object, so both give no value.
    const QStringList names = key.split(QLatin1Char('.'));
    QJsonValue current = m_document.object();
    for (const QString &name : names) {
        if (!isIdentifierName(name) || !current.isObject())
            return {};
        const QJsonObject object = current.toObject();
        const auto member = object.constFind(name);
        if (member == object.constEnd())
            return {};
        current = *member;
    }
    return JsonValue::fromJson(current);
}

JsonValue getJsonValue(const QString &reply, const QString &key)
{
    return JsonReply(reply).value(key);
}

} // namespace marovi
