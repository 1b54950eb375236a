// Script access to a real page: globals read by name with their types, scripts
// run in the page, pages that answer late or go away, the copy commands and
// the tick export against real pages, and the page's scheduled garbage
// collection.
#include "app/mainwindow.h"
#include "copy/copycommands.h"
#include "export/exporttext.h"
#include "export/exporttextbox.h"
#include "export/exportticker.h"
#include "page/mainweb.h"
#include "page/pagescript.h"
#include "page/webengine.h"
#include "support/fakenotifier.h"
#include "support/fakes.h"
#include "support/httpserver.h"
#include "support/pagevalue.h"
#include "support/testmain.h"
#include "support/windowharness.h"
#include "ui/messageboxes.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <memory>
#include <optional>

using namespace marovi;
using namespace std::chrono_literals;

// Lets a ScriptValue travel inside a QVariant; the `value` column of readsAGlobalWithItsType_data
// and its QFETCH need that to compile.
Q_DECLARE_METATYPE(marovi::ScriptValue)

namespace {

// Builds a page whose head runs the given script and whose body reads "plan", then waits up to ten
// seconds. It is true only when the first loadFinished after setHtml reports success. An empty
// script gives a bare page, as pageGarbageIsCollectedOnSchedule uses.
bool loadFixture(QWebEnginePage *page, const QString &script)
{
    // The spy is made before setHtml so that a load which ends at once is still caught.
    QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
    page->setHtml(QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><script>") +
                  script + QStringLiteral("</script></head><body>plan</body></html>"));
    // first(), not last(): the outcome of the load this call started decides, even if later loads
    // follow.
    return loaded.wait(10000) && loaded.first().first().toBool();
}

// Reads the globals and waits for the answer, as a test may.
std::optional<PageScript::Reading> readNow(PageScript &script, const QStringList &names,
                                           qsizetype maxChars = -1)
{
    // The callback fills this; readGlobals may answer only after the call returns, so the value is
    // empty until the event loop has run.
    std::optional<PageScript::Reading> result;
    // maxChars is passed through unchanged; -1, the default, reads whole texts, as the "whole
    // text" row of longTextsAreCutInThePage shows.
    script.readGlobals(
        names, [&result](const PageScript::Reading &reading) { result = reading; }, maxChars);
    // qWaitFor keeps the event loop running until the callback has run or ten seconds pass. On
    // timeout the result is nullopt, so a caller's QVERIFY(reading) fails instead of the test
    // hanging.
    if (!QTest::qWaitFor([&result] { return result.has_value(); }, 10000))
        return std::nullopt;
    return result;
}

} // namespace

// Each test gets a fresh page and a WebPageScript over it from init, and both go in cleanup. Tests
// that need a full browser, a second page limit or a profile build their own locally.
class PageScriptTest : public QObject
{
    Q_OBJECT

private:
    // Owns the page that every test's fixture is loaded into.
    std::unique_ptr<QWebEnginePage> m_page;
    // Holds a raw pointer to m_page's page; some tests reset one of the two before the other to
    // check how the script copes.
    std::unique_ptr<WebPageScript> m_script;

private slots:
    // QtTest runs this before every test function. The script is made second because it takes the
    // page's pointer.
    void init()
    {
        m_page = std::make_unique<QWebEnginePage>();
        m_script = std::make_unique<WebPageScript>(m_page.get());
    }

    // The script goes before its page. aPageThatGoesAwayStillEndsTheCall covers the other order,
    // and reset on an already empty pointer does nothing.
    void cleanup()
    {
        m_script.reset();
        m_page.reset();
    }

    // Each row declares x in the page and gives the type and text that reading x must yield. A
    // missing x, a thrown getter and an explicit undefined all read as a default ScriptValue.
    void readsAGlobalWithItsType_data()
    {
        QTest::addColumn<QString>("declaration");
        QTest::addColumn<ScriptValue>("value");
        // Empty to the copy commands: undefined, null, "", 0 or false.
        QTest::addColumn<bool>("blank");
        using T = ScriptValue::Type;
        // fromUtf8 keeps the non-ASCII characters of the source text intact in the expected value.
        const auto value = [](T type, const char *text) {
            return ScriptValue{type, QString::fromUtf8(text)};
        };
        QTest::newRow("text") << "var x = '20170508-012期';" << value(T::Text, "20170508-012期")
                              << false;
        QTest::newRow("absent") << "" << ScriptValue() << true;
        QTest::newRow("assigned undefined") << "var x = undefined;" << ScriptValue() << true;
        QTest::newRow("null") << "var x = null;" << ScriptValue::null() << true;
        QTest::newRow("number 0") << "var x = 0;" << value(T::Number, "0") << true;
        // Script turns -0 into the text "0", so the expected text carries no sign.
        QTest::newRow("negative 0") << "var x = -0;" << value(T::Number, "0") << true;
        // Only the number 0 counts as blank; the text "0" is copied like any other text.
        QTest::newRow("text 0") << "var x = '0';" << value(T::Text, "0") << false;
        QTest::newRow("empty text") << "var x = '';" << value(T::Text, "") << true;
        QTest::newRow("let") << "let x = '01 02';" << value(T::Text, "01 02") << false;
        QTest::newRow("const number") << "const x = 5.5;" << value(T::Number, "5.5") << false;
        // The expected text is script's own number form, "1e+21", not a form made on the C++ side.
        QTest::newRow("script number form")
            << "var x = 1e21;" << value(T::Number, "1e+21") << false;
        QTest::newRow("false") << "var x = false;" << value(T::Boolean, "false") << true;
        QTest::newRow("true") << "var x = true;" << value(T::Boolean, "true") << false;
        QTest::newRow("window property") << "window.x = 'w';" << value(T::Text, "w") << false;
        QTest::newRow("object") << "var x = {a: 1};" << value(T::Object, "[object Object]")
                                << false;
        QTest::newRow("array") << "var x = [1, 2];" << value(T::Object, "1,2") << false;
        // An object with no prototype has no toString, so its text is empty, yet it still reads as
        // a non-blank Object.
        QTest::newRow("object without text form")
            << "var x = Object.create(null);" << value(T::Object, "") << false;
        // A getter that throws ends as undefined rather than failing the whole reading.
        QTest::newRow("throwing getter")
            << "Object.defineProperty(window, 'x', {get: function () { throw new Error('no'); }});"
            << ScriptValue() << true;
    }

    // The read value must match the expected one in type and text. `blank` is checked against
    // isNull() or isEmpty(), the test the copy commands rely on.
    void readsAGlobalWithItsType()
    {
        QFETCH(QString, declaration);
        QFETCH(ScriptValue, value);
        QFETCH(bool, blank);
        QVERIFY(loadFixture(m_page.get(), declaration));
        const auto reading = readNow(*m_script, {QStringLiteral("x")});
        QVERIFY(reading);
        QVERIFY(reading->answered);
        QCOMPARE(reading->values.size(), 1);
        const ScriptValue read = reading->values.first();
        QCOMPARE(int(read.type), int(value.type));
        QCOMPARE(read.toText(), value.toText());
        QCOMPARE(read.isNull() || read.isEmpty(), blank);
    }

    // A cut text keeps maxChars plus one characters, so a caller can tell it went over. For
    // example, '0123456789' with limit 4 arrives as "01234", five characters, while '01234' at
    // limit 5 stays as it is. A number or an array is cut in its text form: 1234567 with 3 gives
    // "1234", and [1,2,3,4] ("1,2,3,4") with 2 gives "1,2".
    void longTextsAreCutInThePage_data()
    {
        QTest::addColumn<QString>("declaration");
        QTest::addColumn<int>("maxChars");
        QTest::addColumn<QString>("text");

        QTest::newRow("whole text") << "var x = '1'.repeat(100000);" << -1 << QString(100000, u'1');
        QTest::newRow("text one past the limit") << "var x = '0123456789';" << 4 << "01234";
        QTest::newRow("text at the limit") << "var x = '01234';" << 5 << "01234";
        QTest::newRow("number") << "var x = 1234567;" << 3 << "1234";
        QTest::newRow("array text") << "var x = [1, 2, 3, 4];" << 2 << "1,2";
        // Ten MiB in the page, with a limit of 65536, arrives as 65537 characters.
        QTest::newRow("10 MB text")
            << "var x = '7'.repeat(10 * 1024 * 1024);" << 65536 << QString(65537, u'7');
    }

    // A long value leaves the page only as far as the caller needs to tell
    // that it is too long.
    void longTextsAreCutInThePage()
    {
        QFETCH(QString, declaration);
        QFETCH(int, maxChars);
        QFETCH(QString, text);
        QVERIFY(loadFixture(m_page.get(), declaration));
        const auto reading = readNow(*m_script, {QStringLiteral("x")}, maxChars);
        QVERIFY(reading);
        QVERIFY(reading->answered);
        QCOMPARE(reading->values.first().toText(), text);
    }

    // Names are looked up, never run as script. "a;hit=1" reads as undefined and leaves hit at 0.
    // A let global, b, is found although it is no window property. Values come back in the order
    // the names were given, one for each name, with undefined for "missing".
    void namesAreReadInOrderAndNeverRunAsScript()
    {
        QVERIFY(loadFixture(m_page.get(), QStringLiteral("var a = 'A'; let b = 2; var hit = 0;")));
        const auto reading = readNow(*m_script, {QStringLiteral("b"), QStringLiteral("a;hit=1"),
                                                 QStringLiteral("missing"), QStringLiteral("a")});
        QVERIFY(reading);
        const QList<ScriptValue> expected{ScriptValue::number(QStringLiteral("2")), ScriptValue(),
                                          ScriptValue(), ScriptValue::string(QStringLiteral("A"))};
        QCOMPARE(reading->values, expected);
        // A second reading shows that hit is still 0, so the odd name was never run.
        const auto hit = readNow(*m_script, {QStringLiteral("hit")});
        QVERIFY(hit);
        QCOMPARE(hit->values.first().toText(), QStringLiteral("0"));
    }

    // Each script calls a page function with `this`. Only codesCopy reaches the let global tzNums;
    // a function that throws, or a missing one, leaves "01 02".
    void runScriptRunsInTheGlobalScope_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("after");
        QTest::newRow("page function changes a let global")
            << "(function(){tavikMain.codesCopy.call(this);})()"
            << "changed";
        QTest::newRow("page function throws") << "(function(){tavikMain.planCopy.call(this);})()"
                                              << "01 02";
        QTest::newRow("missing function") << "(function(){nobody.call(this);})()"
                                          << "01 02";
    }

    void runScriptRunsInTheGlobalScope()
    {
        QFETCH(QString, script);
        QFETCH(QString, after);
        // tzNums is declared with let, so only code running in the page's global scope can change
        // it.
        QVERIFY(loadFixture(m_page.get(),
                            QStringLiteral("let tzNums = '01 02';"
                                           "var tavikMain = {codesCopy: function () {"
                                           "  tzNums = 'changed'; },"
                                           "  planCopy: function () { throw new Error('x'); }};")));
        bool done = false;
        // The callback runs once the run has ended, even when the script throws or names something
        // that does not exist.
        m_script->runScript(script, [&done] { done = true; });
        QVERIFY(!done); // never inside the call
        QTRY_VERIFY(done);
        const auto reading = readNow(*m_script, {QStringLiteral("tzNums")});
        QVERIFY(reading);
        QCOMPARE(reading->values.first().toText(), after);
    }

    // A WebPageScript with a 200 ms limit gives up on a page kept busy for 1500 ms. It answers
    // once, with answered false, well before the page is free, and it drops its pending call.
    void aPageThatDoesNotAnswerIsGivenUp()
    {
        QVERIFY(loadFixture(m_page.get(), QStringLiteral("var x = 'late';")));
        // A second script over the same page, with its own limit; m_script keeps its default one.
        WebPageScript quick(m_page.get(), 200ms);
        // The page is busy for longer than the limit.
        m_page->runJavaScript(
            QStringLiteral("var t = Date.now(); while (Date.now() - t < 1500) {}"));
        int calls = 0;
        bool answered = true;
        QElapsedTimer elapsed;
        elapsed.start();
        quick.readGlobals({QStringLiteral("x")}, [&](const PageScript::Reading &reading) {
            ++calls;
            answered = reading.answered;
        });
        // The call is counted as pending at once, before any answer.
        QCOMPARE(quick.pendingCalls(), 1);
        QTRY_COMPARE(calls, 1);
        // Under 1000 ms proves the call gave up at its own limit and did not wait out the 1500 ms
        // loop.
        QVERIFY(elapsed.elapsed() < 1000);
        QVERIFY(!answered);
        QCOMPARE(quick.pendingCalls(), 0);
        // The late answer finds nothing to finish.
        QTest::qWait(1800);
        QCOMPARE(calls, 1);
    }

    // When the page is destroyed under a pending call, the callback still runs, with undefined for
    // each name, and nothing stays pending.
    void aPageThatGoesAwayStillEndsTheCall()
    {
        QVERIFY(loadFixture(m_page.get(), QStringLiteral("var x = 'here';")));
        std::optional<PageScript::Reading> result;
        m_script->readGlobals({QStringLiteral("x")},
                              [&result](const PageScript::Reading &reading) { result = reading; });
        m_page.reset();
        QTRY_VERIFY(result.has_value());
        QCOMPARE(result->values, QList<ScriptValue>{ScriptValue()});
        QCOMPARE(m_script->pendingCalls(), 0);
        // Without a page, calls end with undefined values.
        const auto later = readNow(*m_script, {QStringLiteral("x")});
        QVERIFY(later);
        QCOMPARE(later->values, QList<ScriptValue>{ScriptValue()});
    }

    // Destroying the script with a reading and a run pending means neither callback ever runs. The
    // 300 ms wait gives a late answer time to show up.
    void aSeamThatGoesAwayCallsNothing()
    {
        QVERIFY(loadFixture(m_page.get(), QStringLiteral("var x = 'here';")));
        bool called = false;
        m_script->readGlobals({QStringLiteral("x")},
                              [&called](const PageScript::Reading &) { called = true; });
        m_script->runScript(QStringLiteral("1"), [&called] { called = true; });
        m_script.reset();
        QTest::qWait(300);
        QVERIFY(!called);
    }

    // Each row gives a page, the command to run, what the clipboard must then hold and the notice
    // that must follow. "before" means the clipboard was left untouched. The first row shows that
    // the clipboard gets tzNums as read before codesCopy changed it to '09'. A throwing page
    // function still lets the value be copied. The plan command needs no tavikMain, and there the
    // number 0 counts as empty while the text '0' is copied.
    void copyCommandsOnARealPage_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("label");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("notice");
        const QString codesPage =
            QStringLiteral("var tzNums = '01 02 03'; var calls = 0;"
                           "var tavikMain = {codesCopy: function () { ++calls; tzNums = '09'; }};");
        QTest::newRow("codes: the value read before the page function ran")
            << codesPage << 5 << "01 02 03"
            << "号码已复制到剪切板，请直接ctrl+v粘贴即可";
        QTest::newRow("codes: page without tzNums")
            << "var tavikMain = {codesCopy: function () {}};" << 5 << "before"
            << "没有发现可以复制的投注号码，请先组号！";
        QTest::newRow("codes: page function throws")
            << "let tzNums = '4 5'; var tavikMain = {codesCopy: function () { throw 1; }};" << 5
            << "4 5"
            << "号码已复制到剪切板，请直接ctrl+v粘贴即可";
        QTest::newRow("plan: tavikMain missing") << "var tzPlan = '计划一';" << 7 << "计划一"
                                                 << "计划方案已复制到剪切板，请直接ctrl+v粘贴即可";
        QTest::newRow("plan: text 0 is copied") << "var tzPlan = '0';" << 7 << "0"
                                                << "计划方案已复制到剪切板，请直接ctrl+v粘贴即可";
        QTest::newRow("plan: number 0 is empty") << "var tzPlan = 0;" << 7 << "before"
                                                 << "没有发现计划方案，请先组号！";
    }

    // `label` names the command as the label that runs it: 5 the codes, 7
    // the plan.
    void copyCommandsOnARealPage()
    {
        QFETCH(QString, page);
        QFETCH(int, label);
        QFETCH(QString, clipboard);
        QFETCH(QString, notice);
        test::FakeNotifier notifier;
        notifier.showIcon(QIcon(), QStringLiteral("Marovi"));
        CopyCommands commands(m_script.get(), &notifier);
        QVERIFY(loadFixture(m_page.get(), page));
        // The clipboard is set to a known text so a row that copies nothing can be told apart.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        // The count before the command lets the wait below look for exactly one new notice.
        const qsizetype calls = notifier.notices.size();
        if (label == 5)
            commands.copyCodes();
        else
            commands.copyPlan();
        QTRY_COMPARE(notifier.notices.size(), calls + 1);
        QCOMPARE(notifier.noticeTexts().constLast(), notice);
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    }

    // The export text is the issue after its prefix, CR LF, then the numbers and a space, then CR
    // LF. CR, LF and NUL are taken out of the issue, so the row with a multi-line issue still
    // gives two lines. Empty arrays, empty objects and numbers of 100 KiB all give kNoNumbersText.
    void tickExportsFromARealPage_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("text");
        const QString none = QString::fromUtf8(kNoNumbersText);

        QTest::newRow("plan page") << "let tzIss = '20170508-012期'; const tzNums = '01 02 03';"
                                   << "投注期:20170508-012期\r\n01 02 03 \r\n";
        // The export keeps its two lines whatever the page holds.
        QTest::newRow("issue with CR, LF and NUL")
            << "var tzIss = '2024-001\\r\\n88 88 88 \\r\\n投注期:2024-002\\0期';"
               "var tzNums = '01 02';"
            << "投注期:2024-00188 88 88 投注期:2024-002期\r\n01 02 \r\n";
        QTest::newRow("numbers []") << "var tzIss = '012期'; var tzNums = [];" << none;
        QTest::newRow("numbers {}") << "var tzIss = '012期'; var tzNums = {};" << none;
        QTest::newRow("numbers of 100 KiB")
            << "var tzIss = '012期'; var tzNums = '7'.repeat(100 * 1024);" << none;
    }

    // No plan site is set here, so the page loaded by setHtml is exported. One tick gives one
    // exported signal, whose ExportValue text is compared.
    void tickExportsFromARealPage()
    {
        QFETCH(QString, script);
        QFETCH(QString, text);
        ExportTicker ticker(m_script.get());
        QSignalSpy exported(&ticker, &ExportTicker::exported);
        QVERIFY(loadFixture(m_page.get(), script));
        ticker.tick();
        QTRY_COMPARE(exported.count(), 1);
        QCOMPARE(exported.first().first().value<ExportValue>().text, text);
    }

    // The plan site is the site where the client's own opening ended up. Moves the page makes by
    // itself then export only while they stay on that site. A redirect from A/hop to B/plan makes
    // B the plan site, so A/plan later counts as another site.
    void exportOnlyFromThePlanSite_data()
    {
        // "A/path" and "B/path" are pages of two local servers.
        QTest::addColumn<QString>("open");      // the client's own opening
        QTest::addColumn<QStringList>("moves"); // where the page then goes by itself
        QTest::addColumn<QString>("text");
        const QString none = QString::fromUtf8(kNoNumbersText);
        const QString planA = QStringLiteral("投注期:A期\r\n01 02 \r\n");

        QTest::newRow("plan page") << "A/plan" << QStringList{} << planA;
        QTest::newRow("another page of the plan site")
            << "A/plan" << QStringList{"A/other"} << "投注期:A2期\r\n03 04 \r\n";
        QTest::newRow("a second local server") << "A/plan" << QStringList{"B/other"} << none;
        QTest::newRow("back on the plan site")
            << "A/plan" << QStringList{"B/other", "A/plan"} << planA;
        QTest::newRow("opening redirected to the second server")
            << "A/hop" << QStringList{} << "投注期:B期\r\n66 77 \r\n";
        QTest::newRow("after a redirected opening, the first server is another site")
            << "A/hop" << QStringList{"A/plan"} << none;
    }

    void exportOnlyFromThePlanSite()
    {
        QFETCH(QString, open);
        QFETCH(QStringList, moves);
        QFETCH(QString, text);
        test::ScriptedHttpServer a;
        test::ScriptedHttpServer b;
        // Both the meta tag and the header say UTF-8, so the issue's non-ASCII text comes through
        // intact.
        const auto page = [](const char *issue, const char *numbers) {
            return test::ScriptedResponse::text(
                QByteArray("<!doctype html><meta charset=\"utf-8\"><script>var tzIss = '") + issue +
                    "', tzNums = '" + numbers + "';</script>plan",
                200, "text/html; charset=utf-8");
        };
        a.setResponse("/plan", page("A期", "01 02"));
        a.setResponse("/other", page("A2期", "03 04"));
        // A/hop answers with a redirect to B's /plan page.
        a.setResponse("/hop", test::ScriptedResponse::redirect(b.url("/plan").toUtf8()));
        b.setResponse("/plan", page("B期", "66 77"));
        b.setResponse("/other", page("X期", "99 99"));
        // The first letter picks the server and the rest is the path: "A/plan" becomes
        // a.url("/plan").
        const auto url = [&a, &b](const QString &where) {
            return (where.startsWith(u'A') ? a : b).url(where.mid(1));
        };

        MainWeb browser;
        WebPageScript script(browser.page());
        ExportTicker ticker(&script);
        // The ticker follows the browser's plan site, which this test's rows show being set by
        // navigate.
        ticker.setPlanSite(browser.planSite());
        QSignalSpy exported(&ticker, &ExportTicker::exported);
        QSignalSpy loaded(browser.page(), &QWebEnginePage::loadFinished);
        browser.navigate(url(open));
        QVERIFY(loaded.wait(10000));
        for (const QString &move : std::as_const(moves)) {
            loaded.clear();
            // The page moves by itself through location.href, unlike the opening, which went
            // through navigate.
            browser.page()->runJavaScript(QStringLiteral("location.href = '%1';").arg(url(move)));
            QVERIFY(loaded.wait(10000));
            // Each move must land at exactly the address asked for, so the export below is taken
            // from that page.
            QCOMPARE(browser.url(), QUrl(url(move)));
        }
        // Cleared so that only the export from this tick is counted.
        exported.clear();
        ticker.tick();
        QTRY_COMPARE(exported.count(), 1);
        QCOMPARE(exported.first().first().value<ExportValue>().text, text);
    }

    // `answer` is what the fake boxes reply, OK or Cancel. `result` is the last value of the
    // script as text. Prompt with OK returns the fake's entered text. With Cancel it returns null,
    // which '' + turns into "null". A huge alert is shown cut to kMaxShownChars characters
    // followed by U+2026.
    void scriptDialogsNameOnlyTheSite_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result"); // what the page got back

        QTest::newRow("alert") << "alert('已登录'); 'done'" << true << "Alert"
                               << "已登录"
                               << "done";
        QTest::newRow("confirm, OK") << "confirm('继续?')" << true << "Confirm"
                                     << "继续?"
                                     << "true";
        QTest::newRow("confirm, Cancel") << "confirm('继续?')" << false << "Confirm"
                                         << "继续?"
                                         << "false";
        QTest::newRow("prompt, OK") << "prompt('账号', 'alice')" << true << "Prompt"
                                    << "账号"
                                    << "typed";
        QTest::newRow("prompt, Cancel") << "'' + prompt('账号', 'alice')" << false << "Prompt"
                                        << "账号"
                                        << "null";
        QTest::newRow("huge alert, cut") << "alert('x'.repeat(100000)); 'done'" << true << "Alert"
                                         << QString(kMaxShownChars, u'x') + QChar(0x2026) << "done";
    }

    // After a login the plan page's address holds the account and password;
    // a page's dialog names only the site.
    void scriptDialogsNameOnlyTheSite()
    {
        QFETCH(QString, script);
        QFETCH(bool, answer);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, result);
        test::ScriptedHttpServer server;
        server.setResponse("/plan", test::ScriptedResponse::text("<!doctype html>plan", 200,
                                                                 "text/html; charset=utf-8"));
        // The fake records each dialog it is asked to show and replies with `answer` and
        // `entered`.
        test::FakeMessageBoxes boxes;
        boxes.answer = answer;
        boxes.entered = QStringLiteral("typed");
        MainWeb browser;
        browser.mainPage()->setMessageBoxes(&boxes);
        // Not silent, so this page's dialogs reach the boxes.
        browser.mainPage()->setSilent(false);
        QSignalSpy loaded(browser.page(), &QWebEnginePage::loadFinished);
        // Account and password ride in the query; the title check below must see only the base
        // address.
        browser.navigate(server.url(QStringLiteral("/plan?u=alice&p=secret123")));
        QVERIFY(loaded.wait(10000));

        QCOMPARE(test::pageValue(browser.page(), script).toString(), result);
        QCOMPARE(boxes.shown.size(), 1);
        // The title is "Javascript", the kind, " - ", then the server's base address, with no path
        // or query.
        QCOMPARE(boxes.shown[0].title, "Javascript " + kind + " - " + server.baseUrl());
        QCOMPARE(boxes.shown[0].text, text);
        // A prompt's default text is passed on as the box's value.
        if (kind == QLatin1String("Prompt"))
            QCOMPARE(boxes.shown[0].value, QStringLiteral("alice"));

        // A silent page shows nothing and answers as dismissed.
        browser.mainPage()->setSilent(true);
        QCOMPARE(test::pageValue(browser.page(), QStringLiteral("'' + confirm('x')")).toString(),
                 QStringLiteral("false"));
        QCOMPARE(boxes.shown.size(), 1);
    }

    // The test fails unless at least ten distinct exports turn up while the window is minimized.
    // It also checks that, over the last half of what was seen, the page's 20 ms counter rose by
    // more than 40.
    void exportFollowsThePageWhileMinimized()
    {
        // The page changes its numbers on a fast timer; a hidden page whose
        // timers were throttled would change them about once a second.
        test::WindowHarness harness;
        // The window's own heartbeat, faster than its real second.
        harness.windowOptions.tickPeriod = 200ms;
        auto window = harness.makeWindow();
        // Opened as the window opens the plan page: numbers go out only from
        // the plan site.
        harness.server().setResponse(
            "/plan", test::ScriptedResponse::text(
                         "<!doctype html><script>var n = 0, tzNums = '0';"
                         "setInterval(function () { tzNums = '' + (++n); }, 20);</script>plan",
                         200, "text/html"));
        QSignalSpy loaded(window->browser()->page(), &QWebEnginePage::loadFinished);
        window->browser()->navigate(harness.server().url(QStringLiteral("/plan")));
        // The first load must succeed; otherwise the exports below would never carry numbers.
        QVERIFY(loaded.wait(10000) && loaded.first().first().toBool());
        window->show();
        window->browser()->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->showMinimized();
        window->browser()->hide();
        QTRY_VERIFY(window->isMinimized());
        // The page knows itself hidden, as a minimized window's page is.
        const auto visibility = [&window] {
            return test::pageValue(window->browser()->page(),
                                   QStringLiteral("document.visibilityState"))
                .toString();
        };
        // The heartbeat starts only once the page itself reports hidden, so every export below
        // comes from a hidden page.
        QTRY_COMPARE(visibility(), QStringLiteral("hidden"));

        window->heartbeat()->start();
        QStringList exports;
        const auto deadline = std::chrono::steady_clock::now() + 4s;
        // Polling every 50 ms and keeping only changed texts means each entry is one distinct
        // export.
        while (std::chrono::steady_clock::now() < deadline) {
            QTest::qWait(50);
            if (exports.isEmpty() || exports.last() != window->exportBox()->text())
                exports.append(window->exportBox()->text());
        }
        // Takes the second line of an export and reads it as a number: "...\r\n57 \r\n" gives 57.
        const auto numbers = [](const QString &text) {
            return text.section(QStringLiteral("\r\n"), 1, 1).trimmed().toInt();
        };
        QVERIFY2(exports.size() >= 10, qPrintable(exports.join(QLatin1Char('|'))));
        // Over the last seconds the page went on at full pace.
        const int advance = numbers(exports.last()) - numbers(exports.at(exports.size() / 2));
        QVERIFY2(advance > 40, qPrintable(QString::number(advance)));
    }

    // withBrowserSwitches keeps the user's switches first, trimmed, then adds the keep-running
    // flags and a --js-flags switch exposing the collector as kCollectorName. Switches already
    // present are not added twice. When the user gives their own --js-flags, theirs stays, the
    // collector switch is left out, and only the keep-running flags are added.
    void browserSwitches_data()
    {
        QTest::addColumn<QByteArray>("given");
        QTest::addColumn<QByteArray>("expected");

        const QByteArray keep = kKeepPageRunningFlags;
        const QByteArray collector = QByteArray("--js-flags=--expose-gc-as=") + kCollectorName;
        QTest::newRow("none") << QByteArray() << keep + ' ' + collector;
        QTest::newRow("the user's first")
            << QByteArray(" --lang=zh-CN ") << "--lang=zh-CN " + keep + ' ' + collector;
        QTest::newRow("already given") << keep + ' ' + collector << keep + ' ' + collector;
        QTest::newRow("the user's engine switch wins")
            << QByteArray("--js-flags=--max-old-space-size=64")
            << "--js-flags=--max-old-space-size=64 " + keep;
    }

    void browserSwitches()
    {
        QFETCH(QByteArray, given);
        QFETCH(QByteArray, expected);
        QCOMPARE(withBrowserSwitches(given), expected);
    }

    void pageGarbageIsCollectedOnSchedule()
    {
        // An object only a weak reference holds: it goes at the next full
        // collection, which an idle page of this size would not start itself.
        // The object is made and first seen in one script run, as a weak
        // reference keeps its object alive to the end of the run that made it;
        // the collector's first turn may come any time after the page loads.
        QWebEngineProfile profile; // outlives the page
        // The 100 ms period passed here is what lets the weak object be expected gone within five
        // seconds.
        MainPage page(&profile, nullptr, 100ms);
        QVERIFY(loadFixture(&page, QString()));
        // Making the object and dereferencing it in one run proves it existed, while the weak
        // reference keeps it alive only until that run ends.
        QCOMPARE(test::pageValue(&page, QStringLiteral("var weak = new WeakRef({cells: new "
                                                       "Array(10000).fill(1)});"
                                                       "typeof weak.deref()"))
                     .toString(),
                 QStringLiteral("object"));
        // Retried for up to five seconds until a full collection has taken the object.
        QTRY_COMPARE_WITH_TIMEOUT(
            test::pageValue(&page, QStringLiteral("typeof weak.deref()")).toString(),
            QStringLiteral("undefined"), 5000);
        // The page goes on as before.
        QCOMPARE(test::pageValue(&page, QStringLiteral("document.body.textContent")).toString(),
                 QStringLiteral("plan"));
    }
};

// The test class is declared in this .cpp, so its moc output is included at the end of the file.
MAROVI_TEST_MAIN(PageScriptTest)
#include "tst_pagescript.moc"
