/*
 * These tests cover two things: turning the page's issue and numbers values into the export text,
 * and the ticker that reads those values from the page and emits exported. ExportValue::fromPage
 * gives either a header, the cleaned issue, CR LF, the filtered numbers, a blank and CR LF, or the
 * no-numbers message when no digit survives or a value is falsy or too long. ExportTicker::tick
 * makes one read at a time through the fake page and emits one export per answer. It skips ticks
 * while a read is pending, gives up on unanswered reads, and does not trust the first answer after
 * a stuck page. With a PlanSite set, numbers count only while the page is on the site the client
 * opened, and leaving it drops them at once.
 */
#include "export/exporttext.h"
#include "export/exportticker.h"
#include "page/plansite.h"
#include "support/fakes.h"
#include "support/testmain.h"

#include <QSignalSpy>

using namespace marovi;
using namespace std::chrono_literals;

// Needed so that ScriptValue can be a data column fetched with QFETCH.
Q_DECLARE_METATYPE(marovi::ScriptValue)

namespace {

// The text of the last export, empty when none came.
QString lastExport(const QSignalSpy &exported)
{
    // The last emission's first argument is taken as an ExportValue, and its text is compared.
    return exported.isEmpty() ? QString() : exported.last().first().value<ExportValue>().text;
}

} // namespace

class ExportTickerTest : public QObject
{
    Q_OBJECT

private slots:
    // Issue rules: undefined, empty text, number 0 and false all give a fixed placeholder ending
    // in a colon, null adds nothing, and number 12 is written as "12". Numbers follow the same
    // falsy rule, yet text "0" is present.
    void exportText_data()
    {
        QTest::addColumn<ScriptValue>("issue");
        QTest::addColumn<ScriptValue>("numbers");
        QTest::addColumn<QString>("text");
        // Same text as kNoNumbersText, which is expected whenever no digit remains.
        const QString none = QStringLiteral("没有发现可以复制的投注号码，请先组号！");
        const auto text = [](const char *value) {
            return ScriptValue::string(QString::fromUtf8(value));
        };
        const ScriptValue issue = text("20170508-012期");

        // The layout: header, issue, CR LF, numbers, one blank, CR LF.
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
        // Null differs from undefined: the header is followed straight by CR LF.
        QTest::newRow("issue null adds nothing")
            << ScriptValue::null() << text("5") << QStringLiteral("投注期:\r\n5 \r\n");
        QTest::newRow("issue number") << ScriptValue::number(QStringLiteral("12")) << text("5")
                                      << QStringLiteral("投注期:12\r\n5 \r\n");
        // The text keeps its two lines: line breaks in the numbers become
        // blanks, tabs stay.
        QTest::newRow("separators kept, line breaks blank")
            << issue << text("01,02*03\t04\r\n05\v06\f07\n")
            << QStringLiteral("投注期:20170508-012期\r\n01,02*03\t04  05 06 07  \r\n");
        // Brackets, parentheses, the semicolon and the trailing non-digit are dropped, leaving "01
        // 02 03". In the row above, CR LF became two blanks and \v, \f and \n one each, which is
        // why the line ends in two blanks.
        QTest::newRow("other signs dropped")
            << issue << text("[01] (02); 03号")
            << QStringLiteral("投注期:20170508-012期\r\n01 02 03 \r\n");
        // Numbers that hold no digit once filtered are no numbers.
        QTest::newRow("letters only") << issue << text("abc") << none;
        // Only ASCII digits count. Full-width digits and the ideographic space are dropped,
        // leaving nothing.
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
        // The NUL is dropped, not kept and not turned into a blank.
        QTest::newRow("issue with NUL")
            << ScriptValue::string(QStringLiteral("2024-") + QChar(u'\0') + QStringLiteral("001期"))
            << text("01") << QStringLiteral("投注期:2024-001期\r\n01 \r\n");
        // In the issue, unlike the numbers, every kind of line break is removed outright rather
        // than blanked.
        QTest::newRow("issue with other line breaks")
            << ScriptValue::string(QStringLiteral("a\vb\fc\u0085d\u2028e\u2029f\n\rg"))
            << text("01") << QStringLiteral("投注期:abcdefg\r\n01 \r\n");
        QTest::newRow("blanks in the issue stay, tab dropped")
            << text("012\t期 ") << text("01") << QStringLiteral("投注期:012期 \r\n01 \r\n");
        // Nothing in the issue may drive a terminal that prints the export or
        // turn its text around on screen.
        QTest::newRow("terminal escapes in the issue")
            << text("\x1b]0;TITLE\x07\x1b[2J012\b期") << text("01")
            << QStringLiteral("投注期:]0;TITLE[2J012期\r\n01 \r\n");
        // C1 controls U+0080 to U+009F and DEL are removed. In the row above, ESC, BEL and
        // backspace were removed while the printable characters around them stayed.
        QTest::newRow("C1 controls and DEL in the issue")
            << ScriptValue::string(QStringLiteral("0\u00801\u009b2\u009f3\u007f期")) << text("01")
            << QStringLiteral("投注期:0123期\r\n01 \r\n");
        // Bidirectional embeddings, overrides, isolates and marks are all removed.
        QTest::newRow("bidirectional controls in the issue")
            << ScriptValue::string(
                   QStringLiteral("\u202e012\u202a\u202b\u202c\u202d\u2066\u2067\u2068\u2069"
                                  "\u200e\u200f\u061c期"))
            << text("01") << QStringLiteral("投注期:012期\r\n01 \r\n");

        // A page that is broken or hostile: no numbers rather than a wrong
        // or huge text.
        const QString longestIssue(kMaxIssueChars, u'期');
        // Exactly kMaxIssueChars characters pass; one more, in the next row, gives none for the
        // whole export rather than a cut issue.
        QTest::newRow("issue of 256 characters")
            << ScriptValue::string(longestIssue) << text("01")
            << QStringLiteral("投注期:") + longestIssue + QStringLiteral("\r\n01 \r\n");
        QTest::newRow("issue of 257 characters")
            << ScriptValue::string(longestIssue + u'期') << text("01") << none;
        // With 64 KiB as 65536, "01 " repeated 21845 times is 65535 characters, and the final "0"
        // makes exactly the limit.
        const QString longestNumbers = QStringLiteral("01 ").repeated(kMaxNumbersChars / 3) + "0";
        QTest::newRow("numbers of 64 KiB") << issue << ScriptValue::string(longestNumbers)
                                           << QStringLiteral("投注期:20170508-012期\r\n") +
                                                  longestNumbers + QStringLiteral(" \r\n");
        QTest::newRow("numbers over 64 KiB")
            << issue << ScriptValue::string(longestNumbers + u'1') << none;
        // Far past the limit: none, not a prefix.
        QTest::newRow("numbers of 100 KiB")
            << issue << ScriptValue::string(QString(100 * 1024, u'7')) << none;
    }

    void exportText()
    {
        QFETCH(ScriptValue, issue);
        QFETCH(ScriptValue, numbers);
        QFETCH(QString, text);
        const ExportValue value = ExportValue::fromPage(issue, numbers);
        QCOMPARE(value.text, text);
        // The issue and the numbers are those of the text, and none of it
        // holds a control character but the line ends and the numbers' tabs.
        if (value.hasNumbers()) {
            // With numbers, the text can be rebuilt exactly from the issue and numbers fields.
            QCOMPARE(QStringLiteral("投注期:") + value.issue + QStringLiteral("\r\n") +
                         value.numbers + QStringLiteral(" \r\n"),
                     text);
        } else {
            // Without numbers, the value equals noNumbers() and carries no issue.
            QCOMPARE(value, ExportValue::noNumbers());
            QVERIFY(value.issue.isEmpty());
        }
        // Drops the final two characters and every inner CR LF, so only tab may be left as a
        // control character.
        const QString body = value.text.chopped(2).replace(QStringLiteral("\r\n"), QString());
        for (QChar c : body)
            QVERIFY2(c == u'\t' || c.category() != QChar::Other_Control, qPrintable(value.text));
        // Two CR LF with numbers; the message has none.
        QCOMPARE(value.text.count(QStringLiteral("\r\n")), value.hasNumbers() ? 2 : 0);
    }

    void tickWritesTheExportFromThePage()
    {
        test::FakePageScript page;
        ExportTicker ticker(&page);
        QSignalSpy exported(&ticker, &ExportTicker::exported);
        // Nothing on the page yet: the no-numbers message.
        ticker.tick();
        // QTRY because the read is answered through the event loop.
        QTRY_COMPARE(lastExport(exported),
                     QStringLiteral("没有发现可以复制的投注号码，请先组号！"));

        page.globals[QStringLiteral("tzIss")] = ScriptValue::string(QStringLiteral("012期"));
        page.globals[QStringLiteral("tzNums")] = ScriptValue::string(QStringLiteral("01 02"));
        ticker.tick();
        QTRY_COMPARE(lastExport(exported), QStringLiteral("投注期:012期\r\n01 02 \r\n"));
        // One export per tick, with no repeat of the earlier one.
        QCOMPARE(exported.count(), 2);
        // Only as much of the values as it takes to tell a too long one.
        QCOMPARE(page.lastMaxChars, kMaxNumbersChars);
    }

    void tickSkipsThePageWhileAReadIsPending()
    {
        test::FakePageScript page;
        page.globals[QStringLiteral("tzNums")] = ScriptValue::string(QStringLiteral("1"));
        ExportTicker ticker(&page);
        QSignalSpy exported(&ticker, &ExportTicker::exported);
        page.holding = true;
        for (int i = 0; i < 3; ++i)
            ticker.tick();
        // Three ticks, one read: the other two were skipped and counted.
        QCOMPARE(page.reads, 1);
        QCOMPARE(ticker.pageReadsSkipped(), 2);
        QVERIFY(ticker.isReadPending());
        QVERIFY(exported.isEmpty());

        // The page was stuck while ticks passed: what it answers first may
        // be numbers its own timers have not brought up to date yet.
        page.release();
        // Released at once with no event loop needed. This first answer after the stuck page gives
        // the message, although "1" was on the page.
        QCOMPARE(lastExport(exported), QString::fromUtf8(kNoNumbersText));
        QVERIFY(!ticker.isReadPending());
        page.holding = false;
        ticker.tick();
        // Nothing pending now, so this tick reads again and its answer is trusted.
        QCOMPARE(page.reads, 2);
        QTRY_COMPARE(lastExport(exported), QStringLiteral("投注期:0001-9999期:\r\n1 \r\n"));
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
        // The read is given up only after waiting, hence QTRY on both its count and pending.
        QTRY_COMPARE(page.reads, 2);
        QTRY_VERIFY(!ticker.isReadPending());
        // Giving up emits one export, with the message.
        QCOMPARE(exported.count(), 2);
        QCOMPARE(lastExport(exported), QString::fromUtf8(kNoNumbersText));
        // Given up, not pending: the next tick asks again. The first answer
        // after a stuck page is not trusted; the one after it is.
        page.answering = true;
        ticker.tick();
        // The read goes out at once because the given-up read is no longer pending.
        QCOMPARE(page.reads, 3);
        QTRY_COMPARE(exported.count(), 3);
        QCOMPARE(lastExport(exported), QString::fromUtf8(kNoNumbersText));
        ticker.tick();
        QTRY_COMPARE(exported.count(), 4);
        QCOMPARE(lastExport(exported), QStringLiteral("投注期:0001-9999期:\r\n1 \r\n"));
    }

    // "numbers" tells whether the last export holds the page's numbers, and "leftCount" how many
    // times PlanSite emitted left.
    void numbersOnlyFromThePlanSite_data()
    {
        // Steps: "opening" (the client opens the plan page), "end URL" (a
        // load ends there), "replaced URL" (a load there gave way to
        // another), "at URL" (the page shows it), "tick", "hold" (a tick whose
        // read the page holds), "release" (the held read is answered).
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("numbers"); // the last export holds the page's numbers
        QTest::addColumn<int>("leftCount");

        const QString plan = QStringLiteral("http://127.0.0.1:8417/plan?u=alice");
        QTest::newRow("before the plan page has opened") << QStringList{"tick"} << false << 0;
        QTest::newRow("the plan site")
            << QStringList{"opening", "at " + plan, "end " + plan, "tick"} << true << 0;
        QTest::newRow("another page of the plan site")
            << QStringList{"opening", "end " + plan, "at http://127.0.0.1:8417/other", "tick"}
            << true << 0;
        // The host is compared without case, and an explicit default port 80 equals none.
        QTest::newRow("default port written or not")
            << QStringList{"opening", "end http://plan.example/x", "at http://PLAN.example:80/y",
                           "tick"}
            << true << 0;
        // Another port is another site: left once, and the numbers are dropped.
        QTest::newRow("a second local server")
            << QStringList{"opening", "end " + plan, "at http://127.0.0.1:8418/plan", "tick"}
            << false << 1;
        QTest::newRow("another scheme")
            << QStringList{"opening", "end " + plan, "at https://127.0.0.1:8417/plan", "tick"}
            << false << 1;
        // An ended load elsewhere after the opening counts as leaving.
        QTest::newRow("the page's own load elsewhere")
            << QStringList{"opening", "end " + plan, "end http://other.example/", "tick"} << false
            << 1;
        // Coming back brings the numbers again, and left stays at one.
        QTest::newRow("back on the plan site")
            << QStringList{"opening", "end " + plan, "at http://other.example/",
                           "at http://127.0.0.1:8417/again", "tick"}
            << true << 1;
        // The site is where the opening load ends, whatever server it lands on.
        QTest::newRow("opening redirected to another server: that is the plan site")
            << QStringList{"opening", "at http://127.0.0.1:9000/plan",
                           "end http://127.0.0.1:9000/plan", "tick"}
            << true << 0;
        // A replaced load does not fix the site; the later load that ends does.
        QTest::newRow("opening replaced before it ended")
            << QStringList{"opening", "replaced http://other.example/", "end " + plan, "tick"}
            << true << 0;
        // The held answer came back after the page had been away, so it is dropped even though the
        // page is on the site again.
        QTest::newRow("away and back while the read was out")
            << QStringList{"opening",    "end " + plan, "hold", "at http://other.example/",
                           "at " + plan, "release"}
            << false << 1;
        QTest::newRow("a read on the plan site all along")
            << QStringList{"opening", "end " + plan, "hold", "at " + plan, "release"} << true << 0;
    }

    void numbersOnlyFromThePlanSite()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, numbers);
        QFETCH(int, leftCount);
        test::FakePageScript page;
        page.globals[QStringLiteral("tzIss")] = ScriptValue::string(QStringLiteral("012期"));
        page.globals[QStringLiteral("tzNums")] = ScriptValue::string(QStringLiteral("01 02"));
        PlanSite site;
        ExportTicker ticker(&page);
        ticker.setPlanSite(&site);
        // The test wires left to dropNumbers itself, so dropping on leaving depends on this
        // connection.
        connect(&site, &PlanSite::left, &ticker, &ExportTicker::dropNumbers);
        QSignalSpy exported(&ticker, &ExportTicker::exported);
        QSignalSpy left(&site, &PlanSite::left);

        for (const QString &step : std::as_const(steps)) {
            // The verb is the first word and the URL the rest; steps without a URL give an empty
            // QUrl.
            const QString verb = step.section(u' ', 0, 0);
            const QUrl url(step.section(u' ', 1));
            const qsizetype before = exported.count();
            if (verb == QLatin1String("opening")) {
                site.openingStarted();
            } else if (verb == QLatin1String("end") || verb == QLatin1String("replaced")) {
                site.loadEnded(url, verb == QLatin1String("replaced"));
            } else if (verb == QLatin1String("at")) {
                site.pageAt(url);
            } else if (verb == QLatin1String("tick") || verb == QLatin1String("hold")) {
                // A hold tick leaves its read pending, so no export is awaited until release.
                page.holding = verb == QLatin1String("hold");
                ticker.tick();
                if (!page.holding)
                    QTRY_COMPARE(exported.count(), before + 1);
            } else if (verb == QLatin1String("release")) {
                page.release();
                // release() answers at once, so exactly one export has already come.
                QCOMPARE(exported.count(), before + 1);
            }
        }
        QCOMPARE(lastExport(exported), numbers ? QStringLiteral("投注期:012期\r\n01 02 \r\n")
                                               : QString::fromUtf8(kNoNumbersText));
        // Leaving the plan site drops the numbers at once, tick or not.
        QCOMPARE(left.count(), leftCount);
    }

    void lostPageExportsNoNumbersAtOnce()
    {
        test::FakePageScript page;
        ExportTicker ticker(&page);
        QSignalSpy exported(&ticker, &ExportTicker::exported);
        // No tick and no read are needed: dropNumbers emits one export right away.
        ticker.dropNumbers();
        QCOMPARE(exported.count(), 1);
        QCOMPARE(lastExport(exported), QString::fromUtf8(kNoNumbersText));
    }
};

MAROVI_TEST_MAIN(ExportTickerTest)
#include "tst_exportticker.moc"
