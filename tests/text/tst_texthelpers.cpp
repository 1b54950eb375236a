// URL encoding in code page 936, and regular-expression replacement with the
// ECMAScript-style syntax.

#include "text/texthelpers.h"

#include <QRegularExpression>
#include <QtTest>

using namespace marovi;

namespace {

// Matches any run of characters other than ASCII digits, whitespace, '*' and ','. Replacing its
// matches with nothing keeps only those characters.
const QString kTickPattern = QStringLiteral("[^\\d\\s\\*\\,]*");

} // namespace

class TestTextHelpers : public QObject
{
    Q_OBJECT

private slots:
    void urlEncode_data();
    void urlEncode();
    void urlEncodeUsesOnlyUpperCaseEscapes();
    void regReplace_data();
    void regReplace();
};

void TestTextHelpers::urlEncode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoded");

    // Expected results use upper-case escapes; a space becomes '+', and every mark, reserved or
    // not, is escaped.
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("space") << " "
                           << "+";
    QTest::newRow("minus") << "-"
                           << "%2D";
    QTest::newRow("tab") << "\t"
                         << "%09";
    QTest::newRow("line feed") << "\n"
                               << "%0A";
    QTest::newRow("a b-c") << "a b-c"
                           << "a+b%2Dc";
    QTest::newRow("letters and digits") << "Marovi2017"
                                        << "Marovi2017";
    QTest::newRow("unreserved marks too") << "._~*"
                                          << "%2E%5F%7E%2A";
    QTest::newRow("reserved marks") << "&=%+?/"
                                    << "%26%3D%25%2B%3F%2F";
    // The text is first converted to code page 936 bytes and each byte is escaped, so a single Han
    // character yields two escapes.
    QTest::newRow("nian") << QString::fromUtf8("年") << "%C4%EA";
    QTest::newRow("Chinese title") << QString::fromUtf8("计划 v1") << "%BC%C6%BB%AE+v1";
    // The euro sign is one byte in this code page, so it yields one escape.
    QTest::newRow("euro sign, code page byte 0x80") << QString::fromUtf8("€") << "%80";
    // A character missing from the code page is converted to '?', which is then escaped as %3F.
    QTest::newRow("not in code page 936") << QString::fromUtf8("a😀") << "a%3F";
}

void TestTextHelpers::urlEncode()
{
    QFETCH(QString, text);
    QFETCH(QString, encoded);
    QCOMPARE(marovi::urlEncode(text), encoded);
}

// Encodes all 128 ASCII characters plus some Han and full-width characters, then checks that the
// output has only letters, digits, '+' and upper-case %XX escapes.
void TestTextHelpers::urlEncodeUsesOnlyUpperCaseEscapes()
{
    QString everyAscii;
    // This range includes NUL and the other control characters, so those go through the encoder
    // too.
    for (int c = 0; c < 128; ++c)
        everyAscii += QChar(c);
    everyAscii += QString::fromUtf8("年月日计划期号ｆ　");
    const QString encoded = marovi::urlEncode(everyAscii);
    static const QRegularExpression form(QStringLiteral("^(?:[A-Za-z0-9+]|%[0-9A-F]{2})*$"));
    QVERIFY2(form.match(encoded).hasMatch(), qPrintable(encoded));
    // DEL (0x7F) is the last ASCII character and 年 comes right after it, so these escapes must be
    // adjacent. This shows that neither character is dropped or merged.
    QVERIFY(encoded.contains(QLatin1String("%7F%C4%EA")));
}

void TestTextHelpers::regReplace_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("result");

    // The issue word is neither a digit, a space, '*' nor ',', so it is deleted.
    QTest::newRow("tick: issue word removed")
        << QString::fromUtf8("01,02 *03期") << kTickPattern << ""
        << "01,02 *03";
    QTest::newRow("tick: kept as it is") << "01 02,*03\r\n04\t05\f06\v07" << kTickPattern << ""
                                         << "01 02,*03\r\n04\t05\f06\v07";
    QTest::newRow("tick: nothing kept") << QString::fromUtf8("abc期号XYZ") << kTickPattern << ""
                                        << "";
    // In the pattern, \d and \s are ASCII-only. Full-width digits, Arabic-Indic digits and Unicode
    // spaces are therefore removed, as the rows below show.
    QTest::newRow("tick: full-width digits are not digits")
        << QString::fromUtf8("0１2") << kTickPattern << ""
        << "02";
    QTest::newRow("tick: Arabic-Indic digit") << QString::fromUtf8("1٣2") << kTickPattern << ""
                                              << "12";
    QTest::newRow("tick: ideographic space is not a space")
        << QString::fromUtf8("01　02") << kTickPattern << ""
        << "0102";
    QTest::newRow("tick: no-break space and NEL are not spaces")
        << QString::fromUtf8("01\u00A002\u008503") << kTickPattern << ""
        << "010203";
    QTest::newRow("tick: line separator is not a space")
        << QString::fromUtf8("01\u202802") << kTickPattern << ""
        << "0102";
    // The match ignores case and every occurrence is replaced, so three differently cased copies
    // become three x's.
    QTest::newRow("case-insensitive, every match") << "abcABCaBc"
                                                   << "abc"
                                                   << "x"
                                                   << "xxx";
    // $1 is the group, $& the whole match and $$ a literal '$'. For "1" this gives "<11$>". Each
    // of the two '2's matches separately, giving "<22$>" twice.
    QTest::newRow("replacement groups") << "a1b22"
                                        << "(\\d)"
                                        << "<$1$&$$>"
                                        << "a<11$>b<22$><22$>";
    // '$' does not match before the final line feed, so the X is appended after it.
    QTest::newRow("$ is the end of the text only") << "ab\n"
                                                   << "$"
                                                   << "X"
                                                   << "ab\nX";
    // Only the vertical tab is removed; the line feed and form feed are kept.
    QTest::newRow("\\v is the vertical tab only") << "\n\v\f"
                                                  << "\\v"
                                                  << ""
                                                  << "\n\f";
    QTest::newRow("\\u escape") << QString::fromUtf8("年月") << "\\u5E74"
                                << "Y" << QString::fromUtf8("Y月");
    // \w covers only ASCII letters, digits and '_', so just the Han character survives.
    QTest::newRow("\\w is ASCII") << QString::fromUtf8("a_年1") << "\\w"
                                  << "" << QString::fromUtf8("年");
    // For a pattern that fails to compile, the result is an empty string, not the original text.
    QTest::newRow("invalid pattern: open class") << "abc"
                                                 << "[abc"
                                                 << ""
                                                 << "";
    QTest::newRow("invalid pattern: open group") << "abc"
                                                 << "(a"
                                                 << "x"
                                                 << "";
    QTest::newRow("invalid pattern: nothing to repeat") << "abc"
                                                        << "*"
                                                        << "x"
                                                        << "";
}

void TestTextHelpers::regReplace()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(QString, replacement);
    QFETCH(QString, result);
    QCOMPARE(marovi::regReplace(text, pattern, replacement), result);
}

QTEST_GUILESS_MAIN(TestTextHelpers)
#include "tst_texthelpers.moc"
