// Date-time formatting by style code, reading date-time texts back, and
// plain calendar arithmetic whatever the machine's zone.

#include "clock/datetimetext.h"

#include <QtTest>

#include <ctime>
#include <optional>

using namespace marovi;

using OptionalText = std::optional<QString>;
// Registers std::optional<QString> with the meta-type system so that textInput_data can use it as
// a column type and QCOMPARE can print it when a row fails.
Q_DECLARE_METATYPE(OptionalText)

namespace {

// Builds a UTC value, so the expected texts are plain calendar fields and do not depend on the
// zone of the machine running the test.
QDateTime at(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

} // namespace

class TestDateTimeText : public QObject
{
    Q_OBJECT

private slots:
    void styles_data();
    void styles();
    void quarter_data();
    void quarter();
    void noValue_data();
    void noValue();
    void textInput_data();
    void textInput();
    void arithmetic();
    void arithmeticIgnoresTheMachineZone();
};

// Each row pairs a value and a style code with the exact text formatDateTime must give. For
// 2017-05-08 09:03:07, style 5 gives the first day of its month (2017-05-01), style 10 the first
// day of its quarter (May gives 2017-04-01), and style 13 only minutes and seconds (03:07). Style
// 6 has no row here because noValue_data expects no text for it.
void TestDateTimeText::styles_data()
{
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("text");

    const QDateTime may8 = at(2017, 5, 8, 9, 3, 7);
    QTest::newRow("0: the value itself") << may8 << 0 << "2017-05-08 09:03:07";
    QTest::newRow("1") << may8 << 1 << "2017-05-08 09:03:07";
    QTest::newRow("2") << may8 << 2 << "2017-05-08";
    QTest::newRow("3") << may8 << 3 << "09:03:07";
    QTest::newRow("4") << may8 << 4 << QString::fromUtf8("2017年05月08日");
    QTest::newRow("5") << may8 << 5 << "2017-05-01";
    QTest::newRow("7") << may8 << 7 << "2017";
    QTest::newRow("8") << may8 << 8 << "05";
    QTest::newRow("9") << may8 << 9 << "08";
    QTest::newRow("10") << may8 << 10 << "2017-04-01";
    QTest::newRow("11") << may8 << 11 << "20170508";
    QTest::newRow("12") << may8 << 12 << "05-08";
    QTest::newRow("13") << may8 << 13 << "03:07";
    QTest::newRow("1, new year") << at(2018, 1, 1, 0, 0, 0) << 1 << "2018-01-01 00:00:00";
    QTest::newRow("1, last second") << at(2017, 12, 31, 23, 59, 59) << 1 << "2017-12-31 23:59:59";
    // This value is in local time, not UTC, yet it gives the same text as the UTC rows, so the
    // fields are written as they stand.
    QTest::newRow("1, local time value")
        << QDateTime(QDate(2017, 5, 8), QTime(9, 3, 7)) << 1 << "2017-05-08 09:03:07";
    // The year is not padded to four digits: 999 stays "999", not "0999".
    QTest::newRow("7, year below 1000") << at(999, 1, 2, 3, 4, 5) << 7 << "999";
}

void TestDateTimeText::styles()
{
    QFETCH(QDateTime, value);
    QFETCH(int, style);
    QFETCH(QString, text);

    // The expected text is wrapped in an optional, so a result with no value fails the comparison
    // instead of matching an empty string.
    QCOMPARE(formatDateTime(value, style), OptionalText(text));
}

void TestDateTimeText::quarter_data()
{
    QTest::addColumn<int>("month");
    QTest::addColumn<QString>("text");
    // (month - 1) / 3 picks the quarter: month 5 gives 4 / 3 = 1, which is "04"; month 12 gives 11
    // / 3 = 3, which is "10".
    const char *firsts[] = {"01", "04", "07", "10"};
    for (int month = 1; month <= 12; ++month)
        QTest::addRow("month %d", month)
            << month << QStringLiteral("2017-%1-01").arg(firsts[(month - 1) / 3]);
}

void TestDateTimeText::quarter()
{
    QFETCH(int, month);
    QFETCH(QString, text);
    QCOMPARE(formatDateTime(at(2017, month, 15, 12, 0, 0), 10), OptionalText(text));
}

// Each row must give no text. These are style codes outside the table (6, 14 and -1), an empty
// optional at any style including 0, and an optional that holds a default-constructed QDateTime.
void TestDateTimeText::noValue_data()
{
    QTest::addColumn<std::optional<QDateTime>>("value");
    QTest::addColumn<int>("style");

    const std::optional<QDateTime> none;
    const std::optional<QDateTime> may8 = at(2017, 5, 8, 9, 3, 7);
    QTest::newRow("style 6") << may8 << 6;
    QTest::newRow("style 14") << may8 << 14;
    QTest::newRow("style -1") << may8 << -1;
    QTest::newRow("no value, style 0") << none << 0;
    QTest::newRow("no value, style 1") << none << 1;
    QTest::newRow("no value, style 6") << none << 6;
    // The optional is present, but the QDateTime inside it is invalid, so having a value is not
    // enough to get a text.
    QTest::newRow("invalid date-time") << std::optional<QDateTime>(QDateTime()) << 1;
}

void TestDateTimeText::noValue()
{
    QFETCH(std::optional<QDateTime>, value);
    QFETCH(int, style);
    QCOMPARE(formatDateTime(value, style), OptionalText());
}

// The text overload reads the text first and formats only what it could read. A missing time or
// missing seconds count as zero, and a three-digit year is kept as written while a five-digit year
// is refused. Style 0 gives back the input unchanged ("2017/5/8" stays as it is), but only when
// the input can be read: "x" gives nothing.
void TestDateTimeText::textInput_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("style");
    QTest::addColumn<OptionalText>("result");

    QTest::newRow("date-time text")
        << "2017-05-08 09:03:07" << 1 << OptionalText("2017-05-08 09:03:07");
    QTest::newRow("short fields, slashes")
        << "2017/5/8 9:3:7" << 1 << OptionalText("2017-05-08 09:03:07");
    QTest::newRow("no seconds") << "2017-05-08 09:03" << 3 << OptionalText("09:03:00");
    QTest::newRow("date only") << "2017-05-08" << 1 << OptionalText("2017-05-08 00:00:00");
    QTest::newRow("year below 1000, as written")
        << "507-12-06 15:51:46" << 1 << OptionalText("507-12-06 15:51:46");
    QTest::newRow("five-digit year") << "10000-01-01 00:00:00" << 1 << OptionalText();
    QTest::newRow("T between, blanks around")
        << " 2017-05-08T09:03:07 " << 11 << OptionalText("20170508");
    QTest::newRow("style 0 gives the text") << "2017/5/8" << 0 << OptionalText("2017/5/8");
    QTest::newRow("not a date") << "tomorrow" << 1 << OptionalText();
    QTest::newRow("empty text") << "" << 1 << OptionalText();
    // 2017 is not a leap year, so 29 February is refused rather than rolled on to 1 March.
    QTest::newRow("no such day") << "2017-02-29 00:00:00" << 1 << OptionalText();
    QTest::newRow("no such hour") << "2017-05-08 24:00:00" << 1 << OptionalText();
    QTest::newRow("mixed separators") << "2017-05/08" << 1 << OptionalText();
    QTest::newRow("full-width digits")
        << QString::fromUtf8("２０１７-05-08") << 1 << OptionalText();
    QTest::newRow("not a date, style 0") << "x" << 0 << OptionalText();
}

void TestDateTimeText::textInput()
{
    QFETCH(QString, text);
    QFETCH(int, style);
    QFETCH(OptionalText, result);
    QCOMPARE(formatDateTime(text, style), result);
}

// parseDateTime gives a UTC value, checked at once, so addSeconds and secondsBetween count plain
// calendar seconds. Going back 365 days from 2017-12-31 23:59:59 lands on 2016-12-31 23:59:59,
// because 2017 has 365 days. 2020 is a leap year, so one hour after 2020-02-28 23:00 is 29
// February. Likewise 2016-02-28 to 2016-03-01 spans two days.
void TestDateTimeText::arithmetic()
{
    // The tick: read the clock text back, add one second, write it again.
    const std::optional<QDateTime> clock = parseDateTime(QStringLiteral("2017-12-31 23:59:59"));
    QVERIFY(clock);
    QCOMPARE(clock->timeSpec(), Qt::UTC);
    QCOMPARE(formatDateTime(addSeconds(*clock, 1), 1), OptionalText("2018-01-01 00:00:00"));
    QCOMPARE(formatDateTime(addSeconds(*clock, -86400 * 365), 1),
             OptionalText("2016-12-31 23:59:59"));
    QCOMPARE(formatDateTime(addSeconds(at(2020, 2, 28, 23, 0, 0), 3600), 2),
             OptionalText("2020-02-29"));

    QCOMPARE(secondsBetween(*clock, at(2018, 1, 1, 0, 0, 9)), 10);
    QCOMPARE(secondsBetween(at(2018, 1, 1, 0, 0, 9), *clock), -10);
    QCOMPARE(secondsBetween(at(2016, 2, 28, 0, 0, 0), at(2016, 3, 1, 0, 0, 0)), 2 * 86400);
    // A gap of 1999 ms counts as 1 second, so the difference is cut to whole seconds, not rounded.
    QCOMPARE(secondsBetween(*clock, clock->addMSecs(1999)), 1);
}

// Every result is computed while TZ is New York and compared only after TZ is restored. A failing
// QCOMPARE returns at once, so comparing earlier could leave the changed zone in place for later
// tests.
void TestDateTimeText::arithmeticIgnoresTheMachineZone()
{
    // New York skips 02:00-03:00 on 12 March 2017 and repeats 01:00-02:00 on
    // 5 November 2017; plain calendar values have neither gap nor overlap.
    const QByteArray savedTz = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    ::tzset();
    const auto gap = parseDateTime(QStringLiteral("2017-03-12 01:59:59"));
    const auto overlap = parseDateTime(QStringLiteral("2017-11-05 01:59:59"));
    const auto inGap = parseDateTime(QStringLiteral("2017-03-12 02:30:00"));
    QVERIFY(gap && overlap && inGap);
    const OptionalText afterGap = formatDateTime(addSeconds(*gap, 1), 1);
    const OptionalText afterOverlap = formatDateTime(addSeconds(*overlap, 1), 1);
    const OptionalText gapText = formatDateTime(*inGap, 1);
    // From 01:59:59 to 03:00:00 is 3601 plain seconds. A count that followed the New York gap
    // would give only 1.
    const qint64 acrossGap = secondsBetween(*gap, at(2017, 3, 12, 3, 0, 0));
    // isNull tells an unset TZ apart from one set to an empty string, so the environment goes back
    // exactly as it was.
    if (savedTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedTz);
    ::tzset();

    QCOMPARE(afterGap, OptionalText("2017-03-12 02:00:00"));
    QCOMPARE(afterOverlap, OptionalText("2017-11-05 02:00:00"));
    QCOMPARE(gapText, OptionalText("2017-03-12 02:30:00"));
    QCOMPARE(acrossGap, 3601);
}

QTEST_GUILESS_MAIN(TestDateTimeText)
#include "tst_datetimetext.moc"
