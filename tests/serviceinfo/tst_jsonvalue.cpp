// Reading members of a JSON reply: the kind and text of every kind of member,
// replies and keys that give no value, and parse-once reading.

#include "serviceinfo/jsonvalue.h"

#include <QtTest>

using marovi::getJsonValue;
using marovi::JsonReply;
using marovi::JsonValue;
using Kind = JsonValue::Kind;

// The metatype declaration lets Kind be a column type, so addColumn and QFETCH can carry it
// through the data rows.
Q_DECLARE_METATYPE(JsonValue::Kind)

namespace {

const QString kReply = QStringLiteral(
    "{\"shop_url\":\"http:\\/\\/plan.example.cn\\/p?u={ACC}&p={PASS}\","
    "\"annouce\":\"\\u4eca\\u65e5\\u8ba1\\u5212 \\\"A\\\" \\\\ end\",\"empty\":\"\","
    "\"int\":42,\"half\":1.5,\"huge\":1e21,\"negzero\":-0,\"tenth\":0.1,\"tiny\":1e-7,"
    "\"long\":123456789012345678901,\"neg\":-2.5,\"millionth\":0.000001,"
    "\"yes\":true,\"no\":false,\"nothing\":null,\"obj\":{\"b\":1,\"c\":{\"d\":\"deep\"},\"s\":"
    "\"x\"},"
    "\"arr\":[1,\"x\",null,[2,3],{\"k\":1},true],\"dup\":1,\"dup\":2,\"$_\":\"id\",\"名\":\"ok\"}");

} // namespace

class TestJsonValue : public QObject
{
    Q_OBJECT

private slots:
    void members_data();
    void members();
    void noValue_data();
    void noValue();
    void parseOnceEqualsFreshReads();
};

// Each row names a key of kReply, the kind it must read as, and the text toText must give for it.
void TestJsonValue::members_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("text");

    QTest::newRow("string with escaped slashes")
        << "shop_url" << Kind::Text << "http://plan.example.cn/p?u={ACC}&p={PASS}";
    QTest::newRow("string with \\u, quotes, backslash")
        << "annouce" << Kind::Text << QString::fromUtf8("今日计划 \"A\" \\ end");
    QTest::newRow("empty string") << "empty" << Kind::Text << "";
    QTest::newRow("integer") << "int" << Kind::Number << "42";
    QTest::newRow("fraction") << "half" << Kind::Number << "1.5";
    // Number text follows the rows' expected forms: 1e21 prints in exponent form as "1e+21", while
    // 1e-6 still prints as "0.000001" and 1e-7 as "1e-7"; -0 prints as "0".
    QTest::newRow("1e21") << "huge" << Kind::Number << "1e+21";
    QTest::newRow("-0") << "negzero" << Kind::Number << "0";
    QTest::newRow("0.1") << "tenth" << Kind::Number << "0.1";
    QTest::newRow("1e-7") << "tiny" << Kind::Number << "1e-7";
    // 123456789012345678901 cannot be held exactly past 2^53, so the expected text is the nearest
    // stored value, printed with trailing zeros.
    QTest::newRow("beyond 2^53") << "long" << Kind::Number << "123456789012345680000";
    QTest::newRow("negative") << "neg" << Kind::Number << "-2.5";
    QTest::newRow("1e-6") << "millionth" << Kind::Number << "0.000001";
    QTest::newRow("true") << "yes" << Kind::Bool << "true";
    QTest::newRow("false") << "no" << Kind::Bool << "false";
    QTest::newRow("null") << "nothing" << Kind::Null << "";
    // An object's text is the fixed "[object Object]", whatever its members.
    QTest::newRow("object") << "obj" << Kind::Object << "[object Object]";
    // Array text joins the elements with commas: null gives an empty slot and the inner [2,3]
    // flattens, so [1,"x",null,[2,3],{"k":1},true] gives "1,x,,2,3,[object Object],true".
    QTest::newRow("array") << "arr" << Kind::Array << "1,x,,2,3,[object Object],true";
    // A dotted key walks nested objects one name at a time: "obj.c.d" reads obj, then c, then d.
    QTest::newRow("dotted key") << "obj.b" << Kind::Number << "1";
    QTest::newRow("dotted key, three deep") << "obj.c.d" << Kind::Text << "deep";
    // When a member appears twice, the later value (2) is the one read.
    QTest::newRow("duplicate member: the last") << "dup" << Kind::Number << "2";
    QTest::newRow("identifier with $ and _") << "$_" << Kind::Text << "id";
    QTest::newRow("non-ASCII identifier") << QString::fromUtf8("名") << Kind::Text << "ok";
}

void TestJsonValue::members()
{
    QFETCH(QString, key);
    QFETCH(Kind, kind);
    QFETCH(QString, text);

    // Every row makes a fresh read from the same shared reply text.
    const JsonValue value = getJsonValue(kReply, key);
    QCOMPARE(value.kind(), kind);
    // hasValue holds for every row here, including null and the empty string, so Kind::Null counts
    // as a value and differs from Kind::NoValue.
    QVERIFY(value.hasValue());
    QCOMPARE(value.toText(), text);
}

// Each row is a reply and key pair that must read as no value: keys that are not a name or a
// dotted chain of names, paths through non-objects, and replies that are not a JSON object.
void TestJsonValue::noValue_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("key");

    QTest::newRow("absent member") << kReply << "missing";
    QTest::newRow("empty key") << kReply << "";
    QTest::newRow("key not a name") << kReply << "a b";
    QTest::newRow("key with an operator") << kReply << "int-1";
    QTest::newRow("key with a blank") << kReply << " int";
    QTest::newRow("empty segment") << kReply << "obj..b";
    QTest::newRow("dot at the end") << kReply << "obj.";
    QTest::newRow("member of a string") << kReply << "obj.s.x";
    QTest::newRow("member of null") << kReply << "nothing.x";
    QTest::newRow("member of an array") << kReply << "arr.x";
    QTest::newRow("absent nested member") << kReply << "obj.zz";
    // Only members written in the reply count; a name such as toString, which is not in kReply,
    // gives no value.
    QTest::newRow("inherited, not own") << kReply << "toString";
    QTest::newRow("empty reply") << ""
                                 << "shop_url";
    QTest::newRow("blank reply") << "   "
                                 << "shop_url";
    QTest::newRow("the word null") << "null"
                                   << "shop_url";
    // A reply that is an array gives no value even for "length".
    QTest::newRow("array reply") << "[1,2]"
                                 << "length";
    QTest::newRow("string reply") << "\"text\""
                                  << "length";
    QTest::newRow("number reply") << "5"
                                  << "x";
    QTest::newRow("truncated JSON") << "{\"shop_url\":\"x\""
                                    << "shop_url";
    // A complete object followed by more text is rejected as a whole, not read up to the closing
    // brace.
    QTest::newRow("trailing garbage") << "{\"shop_url\":\"x\"};alert(1)"
                                      << "shop_url";
    QTest::newRow("script, not JSON: single quotes") << "{'shop_url':'x'}"
                                                     << "shop_url";
    QTest::newRow("script, not JSON: bare names") << "{shop_url:1}"
                                                  << "shop_url";
    QTest::newRow("script, not JSON: code") << "(function(){return {shop_url:1}})()"
                                            << "shop_url";
}

void TestJsonValue::noValue()
{
    QFETCH(QString, reply);
    QFETCH(QString, key);

    const JsonValue value = getJsonValue(reply, key);
    // No value means all three at once: the NoValue kind, hasValue false, and empty text.
    QCOMPARE(value.kind(), Kind::NoValue);
    QVERIFY(!value.hasValue());
    QCOMPARE(value.toText(), QString());
}

void TestJsonValue::parseOnceEqualsFreshReads()
{
    // JsonReply parses the text once and answers many keys; each answer must equal a fresh
    // getJsonValue, including for the missing, empty and malformed keys in the list.
    const JsonReply parsed(kReply);
    const QStringList keys = {"shop_url", "annouce", "int",     "nothing", "obj",
                              "arr",      "obj.c.d", "missing", "",        "obj..b"};
    for (const QString &key : keys) {
        QCOMPARE(parsed.value(key), getJsonValue(kReply, key));
        // Reading one member leaves nothing behind for the next read.
        QCOMPARE(getJsonValue(kReply, key), getJsonValue(kReply, key));
    }
    // A reply that parses to null gives no value for any key.
    QCOMPARE(JsonReply(QStringLiteral("null")).value("x").kind(), Kind::NoValue);
}

QTEST_GUILESS_MAIN(TestJsonValue)
#include "tst_jsonvalue.moc"
