#include "clock/clocksource.h"
#include "clock/datetimetext.h"
#include "clock/networkclock.h"
#include "export/exportticker.h"
#include "net/httpexchange.h"
#include "serviceinfo/serviceinfo.h"
#include "settings/appconfig.h"
#include "support/fakes.h"
#include "support/httpserver.h"
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using namespace marovi;
using namespace std::chrono_literals;
using test::ScriptedHttpServer;
using test::ScriptedResponse;

namespace {

class FixedClock : public ClockSource
{
public:
    QDateTime localNow() const override
    {
        return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::LocalTime);
    }
};

const QByteArray kServicePath = "//spcenter/caieventhandle.php";
const QByteArray kServiceReply = R"({"shop_url":"http:\/\/plan\/?u={ACC}","annouce":"ok"})";
const QByteArray kNetworkDate = "Sun, 06 Dec 2026 07:51:46 GMT"; // the clock 2026-12-06 15:51:46

ScriptedResponse dated(const QByteArray &date)
{
    return ScriptedResponse::text("fine").withHeader("Date", date);
}

// The Date header that sets the clock to `clock` (eight hours ahead of GMT).
QByteArray dateSetting(const QString &clock)
{
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDateTime gmt = addSeconds(parseDateTime(clock).value(), -8 * 3600);
    return QString::asprintf("Sun, %02d %s %04d %02d:%02d:%02d GMT", gmt.date().day(),
                             months[gmt.date().month() - 1], gmt.date().year(), gmt.time().hour(),
                             gmt.time().minute(), gmt.time().second())
        .toLatin1();
}

QString text(const std::optional<QDateTime> &value)
{
    return formatDateTime(value, 1).value_or(QString());
}

NetworkClockOptions shortLimits(std::chrono::milliseconds firstBackoff = kFirstRefreshBackoff)
{
    NetworkClockOptions options;
    options.requestLimit = 300ms;
    options.firstBackoff = firstBackoff;
    return options;
}

} // namespace

class NetworkClockTest : public QObject
{
    Q_OBJECT

private:
    FixedClock m_localClock;
    QTemporaryDir m_folder;
    // The vendor service and the time source, on hosts of their own.
    std::unique_ptr<ScriptedHttpServer> m_server;
    std::unique_ptr<ScriptedHttpServer> m_timeSource;
    std::unique_ptr<HttpClient> m_http;
    AppConfig m_config;
    std::unique_ptr<ServiceInfoRequest> m_service;
    std::unique_ptr<NetworkClock> m_clock;
    QString m_shopUrl;

    // A clock on the time source whose refresh is run as the window runs
    // it: the service information first, then the time source.
    NetworkClock *makeClock(NetworkClockOptions options = shortLimits(), QString timeUrl = {})
    {
        if (timeUrl.isEmpty())
            timeUrl = m_timeSource->url(QStringLiteral("/time"));
        m_clock = std::make_unique<NetworkClock>(m_http.get(), &m_localClock, timeUrl, options);
        connect(m_clock.get(), &NetworkClock::refreshDue, m_service.get(),
                &ServiceInfoRequest::start);
        connect(m_service.get(), &ServiceInfoRequest::finished, m_clock.get(),
                [this](const ServiceInfo &info) {
                    m_shopUrl = info.shopUrl;
                    m_clock->sync();
                });
        return m_clock.get();
    }

    // Sets the clock through an answered sync, with the deadline `period`
    // later; the time source then answers with kNetworkDate again.
    bool setClock(const QString &clock, std::chrono::seconds period)
    {
        m_timeSource->setResponse("/time", dated(dateSetting(clock)));
        m_clock->setRefreshPeriod(period);
        QSignalSpy synced(m_clock.get(), &NetworkClock::synced);
        m_clock->sync();
        const bool set =
            synced.wait(5000) && synced.first().first().toBool() && m_clock->text() == clock;
        m_timeSource->setResponse("/time", dated(kNetworkDate));
        return set;
    }

    int serviceRequests() const { return m_server->requestCount(); }

private slots:
    void init()
    {
        m_server = std::make_unique<ScriptedHttpServer>();
        m_server->setResponse(kServicePath, ScriptedResponse::text(kServiceReply));
        m_timeSource = std::make_unique<ScriptedHttpServer>();
        m_timeSource->setResponse("/time", dated(kNetworkDate));
        m_http = std::make_unique<HttpClient>();
        m_config = AppConfig::load(m_folder.path());
        m_config.serviceBaseUrl = m_server->url(QStringLiteral("/"));
        m_service = std::make_unique<ServiceInfoRequest>(m_http.get(), m_config, nullptr, 3000ms);
        m_shopUrl.clear();
    }

    void cleanup()
    {
        m_clock.reset();
        m_service.reset();
        m_http.reset();
        m_timeSource.reset();
        m_server.reset();
    }

    void clockFromHeaders_data()
    {
        QTest::addColumn<QString>("headers");
        QTest::addColumn<QString>("clock");
        QTest::addColumn<QString>("deadline");

        QTest::newRow("example") << "Server: x\r\nDate: Sun, 06 Dec 2026 07:51:46 GMT\r\n"
                                 << "2026-12-06 15:51:46"
                                 << "2026-12-06 16:01:46";
        QTest::newRow("next day and year") << "Date: Mon, 31 Dec 2029 16:00:00 GMT\r\n"
                                           << "2030-01-01 00:00:00"
                                           << "2030-01-01 00:10:00";
        QTest::newRow("one-digit day, any case") << "DATE: Fri, 7 May 2027 08:05:09 gmt\r\n"
                                                 << "2027-05-07 16:05:09"
                                                 << "2027-05-07 16:15:09";
        // Without a usable date the computer's own time stands in.
        QTest::newRow("no GMT") << "Date: Sun, 06 Dec 2026 07:51:46\r\nServer: x\r\n"
                                << "2026-01-02 03:04:05"
                                << "2026-01-02 03:14:05";
        QTest::newRow("no date header") << "Server: x\r\nContent-Length: 0\r\n"
                                        << "2026-01-02 03:04:05"
                                        << "2026-01-02 03:14:05";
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
        const ClockReading reading =
            marovi::clockFromHeaders(headers, 600s, m_localClock.localNow());
        QCOMPARE(text(reading.clock), clock);
        QCOMPARE(text(reading.deadline), deadline);
    }

    void syncAsksTheTimeSourceAndSetsTheClock()
    {
        NetworkClock *clock = makeClock();
        clock->setRefreshPeriod(600s);
        QSignalSpy synced(clock, &NetworkClock::synced);
        clock->sync();
        QVERIFY(clock->isSyncing());
        clock->sync(); // under way already: no second request
        QVERIFY(synced.wait(5000));

        QCOMPARE(synced.count(), 1);
        QCOMPARE(synced.first().first().toBool(), true);
        QVERIFY(!clock->isSyncing());
        QCOMPARE(clock->text(), QStringLiteral("2026-12-06 15:51:46"));
        QCOMPARE(text(clock->refreshDeadline()), QStringLiteral("2026-12-06 16:01:46"));
        const auto requests = m_timeSource->requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, QByteArray("GET"));
        QCOMPARE(requests[0].header("If-Modified-Since"), QByteArray("0"));
        QCOMPARE(requests[0].header("Cache-Control"), QByteArray("no-cache"));
        QCOMPARE(requests[0].header("Connection"), QByteArray("close"));
        QCOMPARE(requests[0].path, QByteArray("/time"));
        QCOMPARE(serviceRequests(), 0);
    }

    void syncTakesAnyStatusWithADate()
    {
        m_timeSource->setResponse(
            "/time", ScriptedResponse::text("gone", 404).withHeader("Date", kNetworkDate));
        NetworkClock *clock = makeClock();
        QSignalSpy synced(clock, &NetworkClock::synced);
        clock->sync();
        QVERIFY(synced.wait(5000));
        QCOMPARE(clock->text(), QStringLiteral("2026-12-06 15:51:46"));
    }

    void syncDoesNotWaitForTheBody()
    {
        auto slowBody = dated(kNetworkDate);
        slowBody.body = QByteArray(20, 'x');
        slowBody.trickleBytes = 1;
        slowBody.trickleIntervalMs = 200; // far beyond the 300 ms limit
        m_timeSource->setResponse("/time", slowBody);
        NetworkClock *clock = makeClock();
        QSignalSpy synced(clock, &NetworkClock::synced);
        clock->sync();
        QVERIFY(synced.wait(5000));
        QCOMPARE(synced.first().first().toBool(), true);
        QCOMPARE(clock->text(), QStringLiteral("2026-12-06 15:51:46"));
    }

    void syncWithoutAnswerKeepsTheClock_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("silent server") << true;
        QTest::newRow("refused connection") << false;
    }

    void syncWithoutAnswerKeepsTheClock()
    {
        QFETCH(bool, silent);
        NetworkClock *clock = makeClock();
        QVERIFY(setClock(QStringLiteral("2026-12-06 15:51:46"), 600s));
        if (silent)
            m_timeSource->setResponse("/time", ScriptedResponse::silence(5000));
        else
            m_timeSource.reset(); // nothing listens there any more

        QSignalSpy synced(clock, &NetworkClock::synced);
        QElapsedTimer elapsed;
        elapsed.start();
        clock->sync();
        QVERIFY(synced.wait(5000));
        QVERIFY(elapsed.elapsed() < 2000); // bounded by the 300 ms limit
        QCOMPARE(synced.first().first().toBool(), false);
        QCOMPARE(clock->text(), QStringLiteral("2026-12-06 15:51:46"));
        QCOMPARE(text(clock->refreshDeadline()), QStringLiteral("2026-12-06 16:01:46"));
        QCOMPARE(kClockRequestLimit, 5000ms);
    }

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
        NetworkClock *clock = makeClock();
        QVERIFY(setClock(before, 600s));
        QSignalSpy refreshDue(clock, &NetworkClock::refreshDue);
        clock->tick();
        QCOMPARE(clock->text(), after);
        QCOMPARE(refreshDue.count(), 0);
        QCOMPARE(m_timeSource->requestCount(), 1); // the sync that set the clock
        QCOMPARE(serviceRequests(), 0);
    }

    void refreshStartsOnTheTickThatReachesTheDeadline()
    {
        NetworkClock *clock = makeClock();
        QVERIFY(setClock(QStringLiteral("2026-12-06 16:01:44"), 2s));
        clock->setRefreshPeriod(600s);
        QSignalSpy refreshDue(clock, &NetworkClock::refreshDue);
        QSignalSpy synced(clock, &NetworkClock::synced);
        clock->tick();
        QCOMPARE(refreshDue.count(), 0);
        clock->tick();
        QCOMPARE(refreshDue.count(), 1);
        QVERIFY(clock->isRefreshing());
        QVERIFY(synced.wait(5000));
        QCOMPARE(serviceRequests(), 1);
        QVERIFY(!clock->isRefreshing());
        // The refresh set the clock and the next deadline from the network.
        QCOMPARE(clock->text(), QStringLiteral("2026-12-06 15:51:46"));
        QCOMPARE(text(clock->refreshDeadline()), QStringLiteral("2026-12-06 16:01:46"));
        QCOMPARE(m_shopUrl, QStringLiteral("http://plan/?u={ACC}"));
    }

    void refreshRunsOncePerPeriodWhateverTheDate_data()
    {
        QTest::addColumn<QByteArray>("first"); // the Date of the first answer; empty: none
        QTest::addColumn<QByteArray>("later"); // the Date of every refresh
        QTest::addColumn<QString>("firstClock");

        const QByteArray year9999 = "Fri, 31 Dec 9999 20:00:00 GMT";
        QTest::newRow("ordinary date") << kNetworkDate << kNetworkDate << "2026-12-06 15:51:46";
        QTest::newRow("year 9999") << year9999 << year9999 << "10000-01-01 04:00:00";
        QTest::newRow("year 9999, then an ordinary date")
            << year9999 << kNetworkDate << "10000-01-01 04:00:00";
        QTest::newRow("an ordinary date, then year 9999")
            << kNetworkDate << year9999 << "2026-12-06 15:51:46";
        QTest::newRow("year 1") << QByteArray("Mon, 01 Jan 0001 00:00:00 GMT")
                                << QByteArray("Mon, 01 Jan 0001 00:00:00 GMT")
                                << "1-01-01 08:00:00";
        QTest::newRow("no date: the computer's time")
            << QByteArray() << QByteArray() << "2026-01-02 03:04:05";
    }

    void refreshRunsOncePerPeriodWhateverTheDate()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, later);
        QFETCH(QString, firstClock);
        const auto answer = [](const QByteArray &date) {
            return date.isEmpty() ? ScriptedResponse::text("fine") : dated(date);
        };
        m_timeSource->setResponse("/time", answer(first));
        NetworkClock *clock = makeClock();
        clock->setRefreshPeriod(3s);
        QSignalSpy synced(clock, &NetworkClock::synced);
        clock->sync();
        QVERIFY(synced.wait(5000));
        QVERIFY(synced.last().first().toBool());
        QCOMPARE(clock->text(), firstClock);
        m_timeSource->setResponse("/time", answer(later));

        // Every third tick refreshes, and only that one.
        QSignalSpy refreshDue(clock, &NetworkClock::refreshDue);
        for (int period = 1; period <= 3; ++period) {
            for (int tick = 1; tick <= 3; ++tick) {
                clock->tick();
                QCOMPARE(refreshDue.count(), tick == 3 ? period : period - 1);
            }
            QVERIFY(synced.wait(5000));
            QVERIFY(synced.last().first().toBool());
            QVERIFY(!clock->isRefreshing());
        }
        QCOMPARE(serviceRequests(), 3);
        QCOMPARE(m_timeSource->requestCount(), 4);
    }

    void noRefreshBeforeTheClockIsSet()
    {
        NetworkClock *clock = makeClock();
        QSignalSpy refreshDue(clock, &NetworkClock::refreshDue);
        clock->tick();
        clock->tick();
        QVERIFY(!clock->now());
        QVERIFY(clock->text().isEmpty());
        QCOMPARE(refreshDue.count(), 0);
        QCOMPARE(serviceRequests(), 0);
        QCOMPARE(m_timeSource->requestCount(), 0);
    }

    void tickDuringARefreshDoesNotStartAnother()
    {
        auto slow = ScriptedResponse::text(kServiceReply);
        slow.delayMs = 400;
        m_server->setResponse(kServicePath, slow);
        test::FakePageScript page;
        page.globals[QStringLiteral("tzNums")] = ScriptValue::string(QStringLiteral("7 8"));
        NetworkClock *clock = makeClock();
        QVERIFY(setClock(QStringLiteral("2026-12-06 16:01:46"), 0s));
        clock->setRefreshPeriod(600s);

        // The tick drives the clock and the export as in the window, every
        // 50 ms, and goes on while the refresh waits for the service.
        ExportTicker ticker(&page, nullptr, 50ms);
        int ticksInRefresh = 0;
        int exportsInRefresh = 0;
        QString exported;
        connect(&ticker, &ExportTicker::ticked, clock,
                [&] { ticksInRefresh += clock->isRefreshing(); });
        connect(&ticker, &ExportTicker::ticked, clock, &NetworkClock::tick);
        connect(&ticker, &ExportTicker::exported, clock, [&](const ExportValue &value) {
            exportsInRefresh += clock->isRefreshing();
            exported = value.text;
        });
        QSignalSpy refreshDue(clock, &NetworkClock::refreshDue);
        QSignalSpy synced(clock, &NetworkClock::synced);
        connect(clock, &NetworkClock::synced, &ticker, &ExportTicker::stop);
        ticker.start();
        QVERIFY(synced.wait(5000));

        QVERIFY(ticksInRefresh >= 3);
        QCOMPARE(refreshDue.count(), 1);
        QCOMPARE(serviceRequests(), 1);
        QCOMPARE(clock->text(), QStringLiteral("2026-12-06 15:51:46"));
        // The ticks inside the wait still wrote the export.
        QVERIFY(exportsInRefresh >= 1);
        QCOMPARE(exported, QStringLiteral("投注期:0001-9999期:\r\n7 8 \r\n"));
    }

    void unansweredClockBacksOff()
    {
        NetworkClock *clock = makeClock();
        QVERIFY(setClock(QStringLiteral("2026-12-06 16:01:46"), 0s));
        clock->setRefreshPeriod(600s);
        m_timeSource.reset(); // the time source is gone
        QSignalSpy synced(clock, &NetworkClock::synced);
        clock->tick();
        QVERIFY(synced.wait(5000));
        QCOMPARE(synced.first().first().toBool(), false);
        QCOMPARE(serviceRequests(), 1);
        QCOMPARE(clock->backoff(), kFirstRefreshBackoff);
        // The deadline stays in the past, but the next tries wait.
        clock->tick();
        clock->tick();
        QCOMPARE(serviceRequests(), 1);
        QVERIFY(!clock->isRefreshing());
        QCOMPARE(clock->text(), QStringLiteral("2026-12-06 16:01:49"));
        QCOMPARE(kFirstRefreshBackoff, 10000ms);
    }

    void backoffGrowsUntilAnAnswer_data()
    {
        // Each refresh ends answered or not; the pause in force after it.
        QTest::addColumn<int>("firstPause");
        QTest::addColumn<QList<bool>>("answered");
        QTest::addColumn<QList<int>>("pauses");
        QTest::newRow("doubles") << 100 << QList<bool>{false, false, false, false}
                                 << QList<int>{100, 200, 400, 800};
        QTest::newRow("capped at the refresh period")
            << 250 << QList<bool>{false, false, false, false} << QList<int>{250, 500, 1000, 1000};
        QTest::newRow("reset by an answer")
            << 100 << QList<bool>{false, false, true, false} << QList<int>{100, 200, 0, 100};
    }

    void backoffGrowsUntilAnAnswer()
    {
        QFETCH(int, firstPause);
        QFETCH(QList<bool>, answered);
        QFETCH(QList<int>, pauses);
        NetworkClockOptions options = shortLimits(std::chrono::milliseconds(firstPause));
        options.requestLimit = 100ms;
        NetworkClock *clock = makeClock(options);
        // Every tick reaches the deadline: one second of refresh period.
        QVERIFY(setClock(QStringLiteral("2026-12-06 16:01:46"), 1s));
        QSignalSpy refreshDue(clock, &NetworkClock::refreshDue);
        QSignalSpy synced(clock, &NetworkClock::synced);

        for (int i = 0; i < pauses.size(); ++i) {
            m_timeSource->setResponse("/time", answered[i] ? dated(kNetworkDate)
                                                           : ScriptedResponse::silence(1000));
            // The tick after the last pause refreshes.
            clock->tick();
            QCOMPARE(refreshDue.count(), i + 1);
            QVERIFY(synced.wait(5000));
            QCOMPARE(synced.last().first().toBool(), answered[i]);
            QCOMPARE(clock->backoff(), std::chrono::milliseconds(pauses[i]));
            if (pauses[i] == 0)
                continue;
            // No retry within the pause, though the deadline has passed...
            clock->tick();
            QCOMPARE(refreshDue.count(), i + 1);
            // ...and one on the first tick after it.
            if (i + 1 < pauses.size())
                QTest::qWait(pauses[i]);
        }
        QCOMPARE(serviceRequests(), int(pauses.size()));
    }
};

MAROVI_TEST_MAIN(NetworkClockTest)
#include "tst_networkclock.moc"
