// JSON field reading.
//
// getJsonValue(reply, key) reads one member of a JSON object text with
// QJsonDocument; the reply is never run as code. The key is a member name,
// or member names joined by full stops ("a.b" reads member b of member a).
// Each name must be an ECMAScript identifier name, as the script engine's
// member expression "o." + key requires; any other key gives no value.
#pragma once

#include <QJsonDocument>
#include <QJsonValue>
#include <QString>

namespace marovi {

// The result of getJsonValue: no value, null, text, number, truth value,
// object or array.
class JsonValue
{
public:
    enum class Kind { NoValue, Null, Text, Number, Bool, Object, Array };

    JsonValue() = default; // no value
    static JsonValue fromJson(const QJsonValue &value);

    Kind kind() const { return m_kind; }
    bool hasValue() const { return m_kind != Kind::NoValue; }
    bool isNull() const { return m_kind == Kind::Null; }

    // The value as a caller that needs text gets it: empty text for no value
    // and for null; a string's text; a number in ECMAScript's Number-to-text
    // form (1, 1.5, 1e+21, 0.1, 1e-7, -0 as 0); "true" or "false"; an object
    // as "[object Object]"; an array as its elements' texts joined by commas.
    QString toText() const;

    // The member as parsed (QJsonValue::Undefined for no value).
    QJsonValue json() const { return m_value; }

    friend bool operator==(const JsonValue &a, const JsonValue &b)
    {
        return a.m_kind == b.m_kind && a.m_value == b.m_value;
    }
    friend bool operator!=(const JsonValue &a, const JsonValue &b) { return !(a == b); }

private:
    Kind m_kind = Kind::NoValue;
    QJsonValue m_value{QJsonValue::Undefined};
};

// A reply parsed once, for reading several members; value(key) equals
// getJsonValue(reply, key) for every key.
class JsonReply
{
public:
    explicit JsonReply(const QString &reply);
    JsonValue value(const QString &key) const;
    // Whether the reply is the text of a JSON object.
    bool isObject() const { return m_document.isObject(); }

private:
    QJsonDocument m_document;
};

// One member of the JSON object text reply, by key (see above).
JsonValue getJsonValue(const QString &reply, const QString &key);

} // namespace marovi
