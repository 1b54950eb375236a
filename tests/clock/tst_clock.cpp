/*
 * Tests the window's network clock: reading a Date header into a clock string eight hours ahead of
 * GMT plus a refresh deadline, syncing from the time source within a time limit, and the
 * per-second tick. Each tick advances the clock, starts a refresh at the deadline and writes the
 * export text from page values. FixedClock supplies the local time used whenever no usable Date
 * arrives, so fallback rows expect exact strings. makeWindow stops count_down so tests call tick
 * by hand, and sets a 300 ms request limit so silent or refused sources fail fast. init resets
 * appState with a 600 s refresh period, so every deadline lies ten minutes after its clock.
 */
#include "app/appstate.h"
#include "app/exporttextbox.h"
#include "app/tavik.h"
#include "clock/clocksource.h"
#include "clock/exporttext.h"
#include "clock/netclock.h"
#include "net/httprequest.h"
#include "support/fakes.h"
#include "support/httpserver.h"
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

using namespace marovi;
using namespace std::chrono_literals;
using test::ScriptedHttpServer;
using test::ScriptedResponse;

// Lets ScriptValue be stored in QTest data columns and read back with QFETCH.
Q_DECLARE_METATYPE(marovi::ScriptValue)

namespace {

// A local time that never moves, so the fallback values are known in advance.
class FixedClock : public ClockSource
{
public:
    QDateTime localNow() const override
    {
        // Local 03:04:05; with the 600 s period the fallback deadline is 03:14:05.
        return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::LocalTime);
    }
};

// The same double-slash path the window requests; serviceRequests counts only this path and leaves
// the /time requests out.
const QByteArray kServicePath = "//spcenter/caieventhandle.php";
const QByteArray kServiceReply = R"({"shop_url":"http:\/\/plan\/?u={ACC}","annouce":"ok"})";

// A time-source reply whose part that matters is the Date header.
ScriptedResponse dated(const QByteArray &date)
{
    return ScriptedResponse::text("fine").withHeader("Date", date);
}

} // namespace

class ClockTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    test::WindowFakes m_fakes;
    FixedClock m_localClock;
    std::unique_ptr<ScriptedHttpServer> m_server;

    // An empty timeUrl means the server's /time; tests pass closedUrl to make the connection fail.
    // A null page is passed on as the pageScript option.
    std::unique_ptr<Tavik> makeWindow(const QString &timeUrl = {}, PageScript *page = nullptr)
    {
        TavikOptions options =
            m_fakes.options(m_folder.path(), m_server->url(QStringLiteral("/")),
                            timeUrl.isEmpty() ? m_server->url(QStringLiteral("/time")) : timeUrl);
        // Every fallback to local time reads this fixed clock.
        options.clockSource = &m_localClock;
        options.clockRequestLimit = 300ms;
        options.pageScript = page;
        auto window = std::make_unique<Tavik>(options);
        // count_down is stopped so no real tick runs between the manual tick() calls.
        window->count_down.stop();
        return window;
    }

    // Counts only service requests, since a refresh also sends a request to the time source.
    int serviceRequests() const
    {
        int count = 0;
        for (const auto &request : m_server->requests())
            count += request.path == kServicePath;
        return count;
    }

private slots:
    void init()
    {
        resetAppState();
        // The period, in seconds, that the deadlines below are built from.
        appState().refreshPeriod = 600;
        m_server = std::make_unique<ScriptedHttpServer>();
        m_server->setResponse(kServicePath, ScriptedResponse::text(kServiceReply));
        m_server->setResponse("/time", dated("Sun, 06 Dec 2026 07:51:46 GMT"));
    }

    void clockFromHeaders_data()
    {
        QTest::addColumn<QString>("headers");
        QTest::addColumn<QString>("clock");
        QTest::addColumn<QString>("deadline");

        // 07:51:46 GMT becomes 15:51:46, eight hours on; adding 600 s gives the 16:01:46 deadline.
        QTest::newRow("example") << "Server: x\r\nDate: Sun, 06 Dec 2026 07:51:46 GMT\r\n"
                                 << "2026-12-06 15:51:46"
                                 << "2026-12-06 16:01:46";
        // 16:00 GMT plus eight hours passes midnight on the last day of the year, so day, month
        // and year all roll over.
        QTest::newRow("next day and year") << "Date: Mon, 31 Dec 2029 16:00:00 GMT\r\n"
                                           << "2030-01-01 00:00:00"
                                           << "2030-01-01 00:10:00";
        // The header name and GMT are matched in any case, and a one-digit day is read: 08:05:09
        // GMT becomes 16:05:09.
        QTest::newRow("one-digit day, any case") << "DATE: Fri, 7 May 2027 08:05:09 gmt\r\n"
                                                 << "2027-05-07 16:05:09"
                                                 << "2027-05-07 16:15:09";
        // Without a usable date the computer's own time stands in.
        QTest::newRow("no GMT") << "Date: Sun, 06 Dec 2026 07:51:46\r\nServer: x\r\n"
                                << "2026-01-02 03:04:05"
                                << "2026-01-02 03:14:05";
        // A reply without a Date header falls back to the local 03:04:05.
        QTest::newRow("no date header") << "Server: x\r\nContent-Length: 0\r\n"
                                        << "2026-01-02 03:04:05"
                                        << "2026-01-02 03:14:05";
        // A day of 36 and a month name that is not English cannot be read, so local time is used.
        QTest::newRow("unreadable date") << "Date: Sun, 36 Dez 2026 07:51:46 GMT\r\n"
                                         << "2026-01-02 03:04:05"
                                         << "2026-01-02 03:14:05";
        QTest::newRow("no headers") << ""
                                    << "2026-01-02 03:04:05"
                                    << "2026-01-02 03:14:05";
        // Malformed dates of every kind: the computer's time, never a wrong clock.
        const char *malformed[] = {
            "Date: Sun 06 Dec 2026 07:51:46 GMT\r\n",    // no comma
            "Date: , GMT\r\n",                           // nothing between
            "Date: Sun, 06 Dec 2026 25:61:61 GMT\r\n",   // time out of range
            "Date: Mon, 30 Feb 2026 07:51:46 GMT\r\n",   // no such day
            "Date: Sun, 06 Dec 26 07:51:46 GMT\r\n",     // two-digit year
            "Date: Sun, 06 Dec 99999 07:51:46 GMT\r\n",  // five-digit year
            "Date: Sun, -6 Dec 2026 07:51:46 GMT\r\n",   // negative day
            "Date: Sun, 06 Dec 2026 07:51 GMT\r\n",      // no seconds
            "Date: Sun, 06 Dec 2026 07:51:46.5 GMT\r\n", // fraction
            "Date: Sunday, 06-Dec-26 07:51:46 GMT\r\n",  // RFC 850 form
            "Date: 1765007506\r\n",                      // a number
            "Date: Sun, 06 Dec 2026 07:51:46 GMT",       // no line end: still read
        };
        // A row counts as readable only when it has no line end, which singles out the last,
        // well-formed header; every other row is malformed and falls back to 03:04:05.
        for (const char *header : malformed) {
            const bool readable = !QByteArray(header).endsWith('\n');
            QTest::newRow(header) << header
                                  << (readable ? "2026-12-06 15:51:46" : "2026-01-02 03:04:05")
                                  << (readable ? "2026-12-06 16:01:46" : "2026-01-02 03:14:05");
        }
    }

    void clockFromHeaders()
    {
        QFETCH(QString, headers);
        QFETCH(QString, clock);
        QFETCH(QString, deadline);
        // clockFromHeaders takes the raw header block, the refresh period in seconds and the time
        // to fall back on.
        const ClockReading reading =
            marovi::clockFromHeaders(headers, 600, m_localClock.localNow());
        QCOMPARE(reading.clock, clock);
        QCOMPARE(reading.deadline, deadline);
    }

    void syncAsksTheTimeSourceAndSetsTheClock()
    {
        auto window = makeWindow();
        window->count_down.start();
        // sync_net_clock returns only once the request has been answered or given up, since the
        // clock is checked right after it.
        window->sync_net_clock();

        QCOMPARE(appState().networkClock, QStringLiteral("2026-12-06 15:51:46"));
        QCOMPARE(appState().refreshDeadline, QStringLiteral("2026-12-06 16:01:46"));
        QVERIFY(window->count_down.isActive());
        const auto requests = m_server->requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, QByteArray("GET"));
        // The request asks for a fresh answer, with If-Modified-Since 0 and no-cache, and closes
        // the connection afterwards.
        QCOMPARE(requests[0].header("If-Modified-Since"), QByteArray("0"));
        QCOMPARE(requests[0].header("Cache-Control"), QByteArray("no-cache"));
        QCOMPARE(requests[0].header("Connection"), QByteArray("close"));
        QCOMPARE(requests[0].path, QByteArray("/time"));
    }

    // A 404 reply still carries a Date, and the clock is taken from it: the status is not checked.
    void syncTakesAnyStatusWithADate()
    {
        m_server->setResponse("/time", ScriptedResponse::text("gone", 404)
                                           .withHeader("Date", "Sun, 06 Dec 2026 07:51:46 GMT"));
        auto window = makeWindow();
        window->sync_net_clock();
        QCOMPARE(appState().networkClock, QStringLiteral("2026-12-06 15:51:46"));
    }

    // The 20-byte body trickles one byte every 200 ms, about 4 s in all; the sync takes the Date
    // from the headers without reading the body.
    void syncDoesNotWaitForTheBody()
    {
        auto slowBody = dated("Sun, 06 Dec 2026 07:51:46 GMT");
        slowBody.body = QByteArray(20, 'x');
        slowBody.trickleBytes = 1;
        slowBody.trickleIntervalMs = 200; // far beyond the 300 ms limit
        m_server->setResponse("/time", slowBody);
        auto window = makeWindow();
        window->sync_net_clock();
        QCOMPARE(appState().networkClock, QStringLiteral("2026-12-06 15:51:46"));
    }

    // A server that accepts the connection but never answers, and an address that refuses the
    // connection.
    void syncWithoutAnswerKeepsTheClock_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("silent server") << true;
        QTest::newRow("refused connection") << false;
    }

    void syncWithoutAnswerKeepsTheClock()
    {
        QFETCH(bool, silent);
        // The time source stays silent; the sync gives up at the 300 ms limit set in makeWindow
        // instead of waiting for a reply.
        m_server->setResponse("/time", ScriptedResponse::silence(5000));
        auto window = makeWindow(silent ? m_server->url(QStringLiteral("/time"))
                                        : ScriptedHttpServer::closedUrl(QStringLiteral("/time")));
        window->count_down.start();
        // Values set before the sync must come through unchanged when nothing answers.
        appState().networkClock = QStringLiteral("2026-12-06 15:51:46");
        appState().refreshDeadline = QStringLiteral("2026-12-06 16:01:46");

        QElapsedTimer elapsed;
        elapsed.start();
        window->sync_net_clock();
        QVERIFY(elapsed.elapsed() < 2000); // bounded by the 300 ms limit
        QCOMPARE(appState().networkClock, QStringLiteral("2026-12-06 15:51:46"));
        QCOMPARE(appState().refreshDeadline, QStringLiteral("2026-12-06 16:01:46"));
        QVERIFY(window->count_down.isActive());
        // The constant kClockRequestLimit is 5000 ms, while these windows run with the 300 ms set
        // in makeWindow.
        QCOMPARE(kClockRequestLimit, 5000ms);
    }

    // tick adds one second to the clock string, carrying into the minute, hour, day, month and
    // year.
    void tickAdvancesTheClock_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("second") << "2026-12-06 15:51:46"
                                << "2026-12-06 15:51:47";
        QTest::newRow("midnight") << "2026-12-06 23:59:59"
                                  << "2026-12-07 00:00:00";
        QTest::newRow("year end") << "2029-12-31 23:59:59"
                                  << "2030-01-01 00:00:00";
        // In a leap year, February gains its 29th day before March.
        QTest::newRow("leap day") << "2028-02-28 23:59:59"
                                  << "2028-02-29 00:00:00";
        // A time source that says the year 507: the clock still runs.
        QTest::newRow("three-digit year") << "507-12-31 23:59:59"
                                          << "508-01-01 00:00:00";
    }

    void tickAdvancesTheClock()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        auto window = makeWindow();
        appState().networkClock = before;
        // A deadline far in the future keeps tick from starting a refresh, so no request reaches
        // the server.
        appState().refreshDeadline = QStringLiteral("2099-01-01 00:00:00");
        window->tick();
        QCOMPARE(appState().networkClock, after);
        QCOMPARE(m_server->requestCount(), 0);
    }

    // The first tick goes from 16:01:44 to 16:01:45, still before the deadline, so no request is
    // sent; the second reaches 16:01:46, equal to the deadline, and starts the refresh.
    void refreshStartsOnTheTickThatReachesTheDeadline()
    {
        auto window = makeWindow();
        appState().networkClock = QStringLiteral("2026-12-06 16:01:44");
        appState().refreshDeadline = QStringLiteral("2026-12-06 16:01:46");
        window->tick();
        QCOMPARE(m_server->requestCount(), 0);
        window->tick();
        QCOMPARE(serviceRequests(), 1);
        // The refresh set the clock and the next deadline from the network.
        QCOMPARE(appState().networkClock, QStringLiteral("2026-12-06 15:51:46"));
        QCOMPARE(appState().refreshDeadline, QStringLiteral("2026-12-06 16:01:46"));
        // shop_url is stored with its {ACC} marker intact; the marker is replaced only when
        // navigating.
        QCOMPARE(appState().shopUrl, QStringLiteral("http://plan/?u={ACC}"));
    }

    // An empty clock is never advanced and never reaches a deadline, even one long past, so no
    // request is sent.
    void noRefreshBeforeTheClockIsSet()
    {
        auto window = makeWindow();
        appState().refreshDeadline = QStringLiteral("2000-01-01 00:00:00");
        window->tick();
        window->tick();
        QVERIFY(appState().networkClock.isEmpty());
        QCOMPARE(m_server->requestCount(), 0);
    }

    // The service answers after 400 ms while a 50 ms timer keeps calling tick; these inner ticks
    // run during the outer refresh and must not start a second one.
    void tickDuringARefreshDoesNotStartAnother()
    {
        // Allows up to 3000 ms of response wait in this scope, so the 400 ms reply is not given up
        // on.
        kestro_tools::ScopedResponseWaitLimit limit(3000ms);
        auto slow = ScriptedResponse::text(kServiceReply);
        slow.delayMs = 400;
        m_server->setResponse(kServicePath, slow);
        test::FakePageScript page;
        page.globals[QStringLiteral("tzNums")] = ScriptValue::string(QStringLiteral("7 8"));
        auto window = makeWindow({}, &page);
        appState().networkClock = QStringLiteral("2026-12-06 16:01:46");
        appState().refreshDeadline = QStringLiteral("2026-12-06 16:01:46");

        // Ticks that arrive while the refresh waits for the service.
        QTimer inner;
        inner.setInterval(50);
        int innerTicks = 0;
        connect(&inner, &QTimer::timeout, window.get(), [&] {
            ++innerTicks;
            window->tick();
        });
        inner.start();
        // This tick reaches the deadline and waits for the service; the inner timer fires only
        // because that wait runs the event loop.
        window->tick();
        inner.stop();

        // At least three 50 ms inner ticks fit into the 400 ms wait.
        QVERIFY(innerTicks >= 3);
        QCOMPARE(serviceRequests(), 1);
        // After the refresh the clock is the time source's 15:51:46.
        QCOMPARE(appState().networkClock, QStringLiteral("2026-12-06 15:51:46"));
        // The ticks inside the wait still wrote the export.
        QCOMPARE(window->outplan->text(), QStringLiteral("投注期:0001-9999期:\r\n7 8 \r\n"));
    }

    void exportText_data()
    {
        QTest::addColumn<ScriptValue>("issue");
        QTest::addColumn<ScriptValue>("numbers");
        QTest::addColumn<QString>("text");
        // The message written whenever the numbers are missing or falsy.
        const QString none = QStringLiteral("没有发现可以复制的投注号码，请先组号！");
        const auto text = [](const char *value) {
            return ScriptValue::string(QString::fromUtf8(value));
        };
        const ScriptValue issue = text("20170508-012期");

        // The layout is: prefix and issue, CRLF, the cleaned numbers, a space, CRLF.
        QTest::newRow("issue and numbers")
            << issue << text("01 02 03")
            << QStringLiteral("投注期:20170508-012期\r\n01 02 03 \r\n");
        // An undefined, empty, 0 or false issue is replaced by the placeholder range ending in a
        // colon.
        QTest::newRow("issue undefined")
            << ScriptValue() << text("5,6") << QStringLiteral("投注期:0001-9999期:\r\n5,6 \r\n");
        QTest::newRow("issue empty text")
            << text("") << text("5") << QStringLiteral("投注期:0001-9999期:\r\n5 \r\n");
        QTest::newRow("issue number 0") << ScriptValue::number(QStringLiteral("0")) << text("5")
                                        << QStringLiteral("投注期:0001-9999期:\r\n5 \r\n");
        QTest::newRow("issue false") << ScriptValue::boolean(false) << text("5")
                                     << QStringLiteral("投注期:0001-9999期:\r\n5 \r\n");
        // A null issue differs from the cases above: nothing at all follows the prefix.
        QTest::newRow("issue null adds nothing")
            << ScriptValue::null() << text("5") << QStringLiteral("投注期:\r\n5 \r\n");
        QTest::newRow("issue number") << ScriptValue::number(QStringLiteral("12")) << text("5")
                                      << QStringLiteral("投注期:12\r\n5 \r\n");
        // ASCII digits, comma, asterisk, tab, CR and LF are kept.
        QTest::newRow("separators kept")
            << issue << text("01,02*03\t04\r\n05")
            << QStringLiteral("投注期:20170508-012期\r\n01,02*03\t04\r\n05 \r\n");
        // Brackets, parentheses, semicolons and CJK characters are removed while ASCII spaces
        // stay: [01] (02); 03号 becomes 01 02 03.
        QTest::newRow("other signs dropped")
            << issue << text("[01] (02); 03号")
            << QStringLiteral("投注期:20170508-012期\r\n01 02 03 \r\n");
        // Emptiness is judged before cleaning: abc is not empty, so both lines are written even
        // though none of its characters is kept.
        QTest::newRow("letters only still present")
            << issue << text("abc") << QStringLiteral("投注期:20170508-012期\r\n \r\n");
        // Only ASCII digits count; full-width digits and the ideographic space are removed.
        QTest::newRow("wide digits and spaces dropped")
            << issue << text("０１\u3000２") << QStringLiteral("投注期:20170508-012期\r\n \r\n");
        // The text 0 counts as present, unlike the number 0, which counts as missing.
        QTest::newRow("text 0 present")
            << issue << text("0") << QStringLiteral("投注期:20170508-012期\r\n0 \r\n");
        QTest::newRow("number present") << issue << ScriptValue::number(QStringLiteral("5"))
                                        << QStringLiteral("投注期:20170508-012期\r\n5 \r\n");
        QTest::newRow("numbers undefined") << issue << ScriptValue() << none;
        QTest::newRow("numbers null") << issue << ScriptValue::null() << none;
        QTest::newRow("numbers empty") << issue << text("") << none;
        // The number 0 and false count as missing numbers, as undefined, null and empty text do.
        QTest::newRow("numbers 0") << issue << ScriptValue::number(QStringLiteral("0")) << none;
        QTest::newRow("numbers false") << issue << ScriptValue::boolean(false) << none;
    }

    void exportText()
    {
        QFETCH(ScriptValue, issue);
        QFETCH(ScriptValue, numbers);
        QFETCH(QString, text);
        QCOMPARE(marovi::exportText(issue, numbers), text);
    }

    // tick reads the page asynchronously, hence QTRY; with no clock set it still writes the export
    // and leaves the clock empty.
    void tickWritesTheExportFromThePage()
    {
        test::FakePageScript page;
        auto window = makeWindow({}, &page);
        // Nothing on the page yet: the no-numbers message, and no clock.
        window->tick();
        QTRY_COMPARE(window->outplan->text(),
                     QStringLiteral("没有发现可以复制的投注号码，请先组号！"));
        QVERIFY(appState().networkClock.isEmpty());

        page.globals[QStringLiteral("tzIss")] = ScriptValue::string(QStringLiteral("012期"));
        page.globals[QStringLiteral("tzNums")] = ScriptValue::string(QStringLiteral("01 02"));
        window->tick();
        QTRY_COMPARE(window->outplan->text(), QStringLiteral("投注期:012期\r\n01 02 \r\n"));
    }

    // holding keeps the page's answer back, so the first read stays pending; the next two ticks
    // skip the read and are counted as skipped, while the clock still gains three seconds.
    void tickSkipsThePageWhileAReadIsPending()
    {
        test::FakePageScript page;
        page.globals[QStringLiteral("tzNums")] = ScriptValue::string(QStringLiteral("1"));
        auto window = makeWindow({}, &page);
        appState().networkClock = QStringLiteral("2026-12-06 15:51:46");
        page.holding = true;
        for (int i = 0; i < 3; ++i)
            window->tick();
        QCOMPARE(page.reads, 1);
        QCOMPARE(window->pageReadsSkipped(), 2);
        // The clock went on regardless.
        QCOMPARE(appState().networkClock, QStringLiteral("2026-12-06 15:51:49"));
        QVERIFY(window->outplan->text().isEmpty());

        // release delivers the held answer at once, writing the export; the next tick can then
        // read again.
        page.release();
        QCOMPARE(window->outplan->text(), QStringLiteral("投注期:0001-9999期:\r\n1 \r\n"));
        window->tick();
        QCOMPARE(page.reads, 2);
    }

    void unansweredReadLeavesTheLastExport()
    {
        test::FakePageScript page;
        page.globals[QStringLiteral("tzNums")] = ScriptValue::string(QStringLiteral("1"));
        auto window = makeWindow({}, &page);
        window->tick();
        const QString exported = QStringLiteral("投注期:0001-9999期:\r\n1 \r\n");
        QTRY_COMPARE(window->outplan->text(), exported);

        // With answering off, the second read gets no reply, and the export has to stay as it was.
        page.answering = false;
        window->tick();
        QTRY_COMPARE(page.reads, 2);
        QTest::qWait(20);
        QCOMPARE(window->outplan->text(), exported);
        // Given up, not pending: the next tick asks again.
        window->tick();
        QCOMPARE(page.reads, 3);
    }

    // The time source refuses the connection, so the refresh at the deadline sets no new clock;
    // the clock keeps ticking from 16:01:46 to 16:01:49.
    void unansweredClockBacksOff()
    {
        auto window = makeWindow(ScriptedHttpServer::closedUrl(QStringLiteral("/time")));
        appState().networkClock = QStringLiteral("2026-12-06 16:01:46");
        appState().refreshDeadline = QStringLiteral("2026-12-06 16:01:46");
        window->tick();
        QCOMPARE(serviceRequests(), 1);
        // The deadline stays in the past, but the next tries wait.
        window->tick();
        window->tick();
        QCOMPARE(serviceRequests(), 1);
        QCOMPARE(appState().networkClock, QStringLiteral("2026-12-06 16:01:49"));
        // The first back-off is 10 s, so the two ticks that follow within two seconds start no new
        // refresh.
        QCOMPARE(kFirstRefreshBackoff, 10000ms);
    }
};

MAROVI_TEST_MAIN(ClockTest)
#include "tst_clock.moc"
