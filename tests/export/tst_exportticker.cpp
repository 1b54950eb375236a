#include "export/exporttext.h"
#include "export/exportticker.h"
#include "support/fakes.h"
#include "support/testmain.h"

#include <QSignalSpy>

using namespace marovi;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(marovi::ScriptValue)

namespace {

// The text of the last export, empty when none came.
QString lastExport(const QSignalSpy &exported)
{
    return exported.isEmpty() ? QString() : exported.last().first().toString();
}

} // namespace

class ExportTickerTest : public QObject
{
    Q_OBJECT

private slots:
    void exportText_data()
    {
        QTest::addColumn<ScriptValue>("issue");
        QTest::addColumn<ScriptValue>("numbers");
        QTest::addColumn<QString>("text");
        const QString none = QStringLiteral("没有发现可以复制的投注号码，请先组号！");
        const auto text = [](const char *value) {
            return ScriptValue::string(QString::fromUtf8(value));
        };
        const ScriptValue issue = text("20170508-012期");

        QTest::newRow("issue and numbers")
            << issue << text("01 02 03")
            << QStringLiteral("投注期:20170508-012期\r\n01 02 03 \r\n");
        QTest::newRow("issue undefined")
            << ScriptValue() << text("5,6") << QStringLiteral("投注期:0001-9999期:\r\n5,6 \r\n");
        QTest::newRow("issue empty text")
            << text("") << text("5") << QStringLiteral("投注期:0001-9999期:\r\n5 \r\n");
        QTest::newRow("issue number 0") << ScriptValue::number(QStringLiteral("0")) << text("5")
                                        << QStringLiteral("投注期:0001-9999期:\r\n5 \r\n");
        QTest::newRow("issue false") << ScriptValue::boolean(false) << text("5")
                                     << QStringLiteral("投注期:0001-9999期:\r\n5 \r\n");
        QTest::newRow("issue null adds nothing")
            << ScriptValue::null() << text("5") << QStringLiteral("投注期:\r\n5 \r\n");
        QTest::newRow("issue number") << ScriptValue::number(QStringLiteral("12")) << text("5")
                                      << QStringLiteral("投注期:12\r\n5 \r\n");
        QTest::newRow("separators kept")
            << issue << text("01,02*03\t04\r\n05")
            << QStringLiteral("投注期:20170508-012期\r\n01,02*03\t04\r\n05 \r\n");
        QTest::newRow("other signs dropped")
            << issue << text("[01] (02); 03号")
            << QStringLiteral("投注期:20170508-012期\r\n01 02 03 \r\n");
        // Numbers that hold no digit once filtered are no numbers.
        QTest::newRow("letters only") << issue << text("abc") << none;
        QTest::newRow("wide digits and spaces dropped") << issue << text("０１\u3000２") << none;
        QTest::newRow("separators only") << issue << text(" *, \t") << none;
        QTest::newRow("text 0 present")
            << issue << text("0") << QStringLiteral("投注期:20170508-012期\r\n0 \r\n");
        QTest::newRow("number present") << issue << ScriptValue::number(QStringLiteral("5"))
                                        << QStringLiteral("投注期:20170508-012期\r\n5 \r\n");
        QTest::newRow("numbers undefined") << issue << ScriptValue() << none;
        QTest::newRow("numbers null") << issue << ScriptValue::null() << none;
        QTest::newRow("numbers empty") << issue << text("") << none;
        QTest::newRow("numbers 0") << issue << ScriptValue::number(QStringLiteral("0")) << none;
        QTest::newRow("numbers false") << issue << ScriptValue::boolean(false) << none;
        // What the page's script makes of an empty array and a plain object.
        QTest::newRow("numbers []") << issue << ScriptValue{ScriptValue::Type::Object, ""} << none;
        QTest::newRow("numbers {}")
            << issue << ScriptValue{ScriptValue::Type::Object, "[object Object]"} << none;

        // Whatever the issue holds, the text keeps its two lines.
        QTest::newRow("issue with CR LF and a second issue")
            << text("2024-001\r\n88 88 88 \r\n投注期:2024-002") << text("01 02")
            << QStringLiteral("投注期:2024-00188 88 88 投注期:2024-002\r\n01 02 \r\n");
        QTest::newRow("issue with NUL")
            << ScriptValue::string(QStringLiteral("2024-") + QChar(u'\0') + QStringLiteral("001期"))
            << text("01") << QStringLiteral("投注期:2024-001期\r\n01 \r\n");
        QTest::newRow("issue with other line breaks")
            << ScriptValue::string(QStringLiteral("a\vb\fc\u0085d\u2028e\u2029f\n\rg"))
            << text("01") << QStringLiteral("投注期:abcdefg\r\n01 \r\n");
        QTest::newRow("tab and blanks in the issue stay")
            << text("012\t期 ") << text("01") << QStringLiteral("投注期:012\t期 \r\n01 \r\n");

        // A page that is broken or hostile: no numbers rather than a wrong
        // or huge text.
        const QString longestIssue(kMaxIssueChars, u'期');
        QTest::newRow("issue of 256 characters")
            << ScriptValue::string(longestIssue) << text("01")
            << QStringLiteral("投注期:") + longestIssue + QStringLiteral("\r\n01 \r\n");
        QTest::newRow("issue of 257 characters")
            << ScriptValue::string(longestIssue + u'期') << text("01") << none;
        const QString longestNumbers = QStringLiteral("01 ").repeated(kMaxNumbersChars / 3) + "0";
        QTest::newRow("numbers of 64 KiB") << issue << ScriptValue::string(longestNumbers)
                                           << QStringLiteral("投注期:20170508-012期\r\n") +
                                                  longestNumbers + QStringLiteral(" \r\n");
        QTest::newRow("numbers over 64 KiB")
            << issue << ScriptValue::string(longestNumbers + u'1') << none;
        QTest::newRow("numbers of 100 KiB")
            << issue << ScriptValue::string(QString(100 * 1024, u'7')) << none;
    }

    void exportText()
    {
        QFETCH(ScriptValue, issue);
        QFETCH(ScriptValue, numbers);
        QFETCH(QString, text);
        QCOMPARE(marovi::exportText(issue, numbers), text);
    }

    void tickWritesTheExportFromThePage()
    {
        test::FakePageScript page;
        ExportTicker ticker(&page);
        QSignalSpy exported(&ticker, &ExportTicker::exported);
        // Nothing on the page yet: the no-numbers message.
        ticker.tick();
        QTRY_COMPARE(lastExport(exported),
                     QStringLiteral("没有发现可以复制的投注号码，请先组号！"));

        page.globals[QStringLiteral("tzIss")] = ScriptValue::string(QStringLiteral("012期"));
        page.globals[QStringLiteral("tzNums")] = ScriptValue::string(QStringLiteral("01 02"));
        ticker.tick();
        QTRY_COMPARE(lastExport(exported), QStringLiteral("投注期:012期\r\n01 02 \r\n"));
        QCOMPARE(exported.count(), 2);
        // Only as much of the values as it takes to tell a too long one.
        QCOMPARE(page.lastMaxChars, kMaxNumbersChars);
    }

    void tickSkipsThePageWhileAReadIsPending()
    {
        test::FakePageScript page;
        page.globals[QStringLiteral("tzNums")] = ScriptValue::string(QStringLiteral("1"));
        ExportTicker ticker(&page);
        QSignalSpy ticked(&ticker, &ExportTicker::ticked);
        QSignalSpy exported(&ticker, &ExportTicker::exported);
        page.holding = true;
        for (int i = 0; i < 3; ++i)
            ticker.tick();
        QCOMPARE(page.reads, 1);
        QCOMPARE(ticker.pageReadsSkipped(), 2);
        QVERIFY(ticker.isReadPending());
        // Every tick still went out, so the clock goes on regardless.
        QCOMPARE(ticked.count(), 3);
        QVERIFY(exported.isEmpty());

        page.release();
        QCOMPARE(lastExport(exported), QStringLiteral("投注期:0001-9999期:\r\n1 \r\n"));
        QVERIFY(!ticker.isReadPending());
        ticker.tick();
        QCOMPARE(page.reads, 2);
    }

    void unansweredReadExportsNoNumbers()
    {
        test::FakePageScript page;
        page.globals[QStringLiteral("tzNums")] = ScriptValue::string(QStringLiteral("1"));
        ExportTicker ticker(&page);
        QSignalSpy exported(&ticker, &ExportTicker::exported);
        ticker.tick();
        QTRY_COMPARE(lastExport(exported), QStringLiteral("投注期:0001-9999期:\r\n1 \r\n"));

        // A read that is given up does not leave the last numbers in place.
        page.answering = false;
        ticker.tick();
        QTRY_COMPARE(page.reads, 2);
        QTRY_VERIFY(!ticker.isReadPending());
        QCOMPARE(exported.count(), 2);
        QCOMPARE(lastExport(exported), QString::fromUtf8(kNoNumbersText));
        // Given up, not pending: the next tick asks again.
        ticker.tick();
        QCOMPARE(page.reads, 3);
    }

    void lostPageExportsNoNumbersAtOnce()
    {
        test::FakePageScript page;
        ExportTicker ticker(&page);
        QSignalSpy exported(&ticker, &ExportTicker::exported);
        ticker.dropNumbers();
        QCOMPARE(exported.count(), 1);
        QCOMPARE(lastExport(exported), QString::fromUtf8(kNoNumbersText));
    }
};

MAROVI_TEST_MAIN(ExportTickerTest)
#include "tst_exportticker.moc"
