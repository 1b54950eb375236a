/*
 * Drives PeriodicRefresh by hand through tick(), against one scripted HTTP server that answers
 * both the service information path and /time. The tests check what each refresh asked for by
 * reading the order in which the server recorded requests. makeRefresh builds the chain
 * DistributorCode, ServiceInfoRequest, NetworkClock and PeriodicRefresh and hands each the raw
 * pointers of the objects before it. It must therefore run after init has made the server, the
 * client and the config. cleanup tears the chain down before the client and server it was given.
 * The local clock is fixed, so a clock with no network date shows a known time.
 */
#include "clock/clocksource.h"
#include "clock/heartbeat.h"
#include "clock/networkclock.h"
#include "net/httpexchange.h"
#include "refresh/periodicrefresh.h"
#include "serviceinfo/serviceinfo.h"
#include "settings/appconfig.h"
#include "settings/distributorcode.h"
#include "support/httpserver.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <memory>

using namespace marovi;
using namespace std::chrono_literals;
using test::ScriptedHttpServer;
using test::ScriptedResponse;

Q_DECLARE_METATYPE(marovi::test::ScriptedResponse)

namespace {

// Always reports the same local moment, so the text the network clock shows without a network date
// is known in advance, as in the last row of refreshRunsOncePerPeriodInItsOrder.
class FixedClock : public ClockSource
{
public:
    QDateTime localNow() const override
    {
        return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::LocalTime);
    }
};

// requestOrder compares each recorded path to this byte for byte and counts any other path as a
// time request, so the leading double slash must match what the server records.
const QByteArray kServicePath = "//spcenter/caieventhandle.php";
// A JSON reply with escaped slashes, which init serves for every service information request.
const QByteArray kServiceReply = R"({"shop_url":"http:\/\/plan\/?u={ACC}","annouce":"ok"})";
const QByteArray kNetworkDate = "Sun, 06 Dec 2026 07:51:46 GMT"; // the clock 2026-12-06 15:51:46

// A plain text answer carrying the given Date header, the value the network clock is set from.
ScriptedResponse dated(const QByteArray &date)
{
    return ScriptedResponse::text("fine").withHeader("Date", date);
}

} // namespace

class PeriodicRefreshTest : public QObject
{
    Q_OBJECT

private:
    FixedClock m_localClock;
    // Fresh for each test, so a settings file written by one test never reaches another.
    std::unique_ptr<QTemporaryDir> m_folder;
    // The vendor service and the time source on one server, so that the
    // order of their requests shows.
    std::unique_ptr<ScriptedHttpServer> m_server;
    std::unique_ptr<HttpClient> m_http;
    AppConfig m_config;
    // Rebuilt by each makeRefresh call, together with the service, clock and refresh that use it.
    std::unique_ptr<DistributorCode> m_code;
    std::unique_ptr<ServiceInfoRequest> m_service;
    std::unique_ptr<NetworkClock> m_clock;
    std::unique_ptr<PeriodicRefresh> m_refresh;

    PeriodicRefresh *makeRefresh(std::chrono::seconds period,
                                 NetworkClockOptions clockOptions = shortClockLimits(),
                                 QString timeUrl = {})
    {
        // An empty timeUrl points the clock at the fixture server's /time. The refused row passes
        // a closed address instead, so its time requests never reach the server.
        if (timeUrl.isEmpty())
            timeUrl = m_server->url(QStringLiteral("/time"));
        m_code = std::make_unique<DistributorCode>(m_config.settings);
        m_service = std::make_unique<ServiceInfoRequest>(m_http.get(), m_config, m_code.get(),
                                                         nullptr, 3000ms);
        m_clock =
            std::make_unique<NetworkClock>(m_http.get(), &m_localClock, timeUrl, clockOptions);
        m_refresh = std::make_unique<PeriodicRefresh>(m_service.get(), m_clock.get(), period);
        return m_refresh.get();
    }

    // Only the request limit is shortened, to 300 ms; every other option keeps its default.
    static NetworkClockOptions shortClockLimits()
    {
        NetworkClockOptions options;
        options.requestLimit = 300ms;
        return options;
    }

    // The paths asked for, in order: "info" for the service information,
    // "time" for the time source.
    QStringList requestOrder() const
    {
        QStringList order;
        // Every path other than the service's counts as "time", whether or not a test scripted it.
        for (const auto &request : m_server->requests())
            order.append(request.path == kServicePath ? QStringLiteral("info")
                                                      : QStringLiteral("time"));
        return order;
    }

    // Both rebuild the list from the server's records on each call, so the QTRY macros see
    // requests as they arrive.
    int serviceRequests() const { return int(requestOrder().count(QStringLiteral("info"))); }
    int timeRequests() const { return int(requestOrder().count(QStringLiteral("time"))); }

    // The file sits in the cfg folder that init creates under the folder AppConfig::load is given.
    QString settingsPath() const { return m_folder->filePath(QStringLiteral("cfg/cfg.ini")); }

    // The distributor code of the last service information request.
    QString lastCode() const
    {
        // Later service requests overwrite earlier ones. The result stays empty when no service
        // request was recorded.
        QString code;
        for (const auto &request : m_server->requests()) {
            if (request.path == kServicePath)
                code = QUrlQuery(QString::fromUtf8(request.query))
                           .queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        }
        return code;
    }

private slots:
    // Registration lets ScriptedResponse serve as a QFETCH column in
    // refreshRunsWhateverTheTimeSource_data.
    void initTestCase() { qRegisterMetaType<ScriptedResponse>(); }

    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        // The cfg folder must exist before writeSettings can put a file into it.
        QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("cfg")));
        m_server = std::make_unique<ScriptedHttpServer>();
        m_server->setResponse(kServicePath, ScriptedResponse::text(kServiceReply));
        m_server->setResponse("/time", dated(kNetworkDate));
        m_http = std::make_unique<HttpClient>();
        // The config is loaded from the still empty temporary folder and then pointed at the
        // scripted server, so the service information goes there.
        m_config = AppConfig::load(m_folder->path());
        m_config.serviceBaseUrl = m_server->url(QStringLiteral("/"));
    }

    // Teardown runs from the refresh down to the server, the reverse of building, so each object
    // goes before the client and server it was handed.
    void cleanup()
    {
        m_refresh.reset();
        m_clock.reset();
        m_service.reset();
        m_code.reset();
        m_http.reset();
        m_server.reset();
    }

    void nothingBeforeTheStart()
    {
        // tick() before start() does nothing: five ticks and a short wait bring no request at all.
        PeriodicRefresh *refresh = makeRefresh(2s);
        for (int i = 0; i < 5; ++i)
            refresh->tick();
        QTest::qWait(50);
        QVERIFY(!refresh->isStarted());
        QCOMPARE(m_server->requestCount(), 0);
        QCOMPARE(refresh->period(), 2s);
        // The constant stays 600 s whatever period is passed to makeRefresh.
        QCOMPARE(kRefreshPeriod, 600s);
    }

    // Each refresh asks for the service information, then the time; the
    // date the time source gives does not change when the refresh runs.
    void refreshRunsOncePerPeriodInItsOrder_data()
    {
        QTest::addColumn<QByteArray>("first"); // the Date of the first answer; empty: none
        QTest::addColumn<QByteArray>("later"); // the Date of every refresh
        QTest::addColumn<QString>("firstClock");

        // 20:00 GMT plus the clock's eight hours crosses midnight into year 10000, which is why
        // firstClock reads 04:00 of the year after. The year 1 row shows the same eight hours at
        // 08:00.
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
        // With no Date header the sync still succeeds, and the clock shows FixedClock's time.
        QTest::newRow("no date: the computer's time")
            << QByteArray() << QByteArray() << "2026-01-02 03:04:05";
    }

    void refreshRunsOncePerPeriodInItsOrder()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, later);
        QFETCH(QString, firstClock);
        // An empty date gives a reply with no Date header at all, rather than one with an empty
        // value.
        const auto answer = [](const QByteArray &date) {
            return date.isEmpty() ? ScriptedResponse::text("fine") : dated(date);
        };
        m_server->setResponse("/time", answer(first));
        PeriodicRefresh *refresh = makeRefresh(3s);
        QSignalSpy synced(m_clock.get(), &NetworkClock::synced);
        QSignalSpy refreshed(refresh, &PeriodicRefresh::refreshed);
        // The start sets the clock and starts counting.
        refresh->start();
        QVERIFY(refresh->isStarted());
        // Right after start, untilDue counts the full period, before any tick.
        QCOMPARE(refresh->untilDue(), 3s);
        QVERIFY(synced.wait(5000));
        QVERIFY(synced.last().first().toBool());
        QCOMPARE(m_clock->text(), firstClock);
        // start asks only the time source. The service information first comes with the first due
        // tick.
        QCOMPARE(requestOrder(), QStringList{QStringLiteral("time")});
        m_server->setResponse("/time", answer(later));

        // Every third beat refreshes, and only that one.
        QStringList order{QStringLiteral("time")};
        // Period 3 s, one tick per second: untilDue goes 2, 1, then back to 3 on the tick that
        // starts a refresh. isRunning is true only right after that third tick.
        for (int period = 1; period <= 3; ++period) {
            for (int beat = 1; beat <= 3; ++beat) {
                refresh->tick();
                QCOMPARE(refresh->isRunning(), beat == 3);
                QCOMPARE(refresh->untilDue(), std::chrono::seconds(beat == 3 ? 3 : 3 - beat));
            }
            // The refresh ends asynchronously, and refreshed carries its success as its first
            // argument.
            QVERIFY(refreshed.wait(5000));
            QCOMPARE(refreshed.count(), period);
            QVERIFY(refreshed.last().first().toBool());
            QVERIFY(!refresh->isRunning());
            // Each refresh appends a service request and then a time request to the recorded
            // order.
            order << QStringLiteral("info") << QStringLiteral("time");
            QCOMPARE(requestOrder(), order);
        }
    }

    // The refresh does not wait for the clock to be set: whatever the time
    // source does, the service information is asked for at every period.
    void refreshRunsWhateverTheTimeSource_data()
    {
        QTest::addColumn<ScriptedResponse>("time");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<int>("limitMs");
        // Five refreshes in twenty beats of a four-beat period, plus the one request at start,
        // give 6 for a source that never answers. The refused row's 6 goes unchecked, because a
        // closed address records nothing on the server.
        QTest::addColumn<int>("timeAsked");

        auto slow = dated(kNetworkDate);
        // 6000 ms outlasts the two seconds of twenty beats at 100 ms.
        slow.delayMs = 6000;
        // Its one request is still under way: the clock does not ask twice.
        QTest::newRow("answers after 6 s") << slow << false << int(kResponseWaitLimit.count()) << 1;
        // Asked at the start and at every refresh, each ended by the limit.
        QTest::newRow("never answers") << ScriptedResponse::silence(30000) << false << 100 << 6;
        // A default response on a clock pointed at a closed address: the connection is refused, so
        // the server records no time request.
        QTest::newRow("refused") << ScriptedResponse() << true << 100 << 6;
    }

    void refreshRunsWhateverTheTimeSource()
    {
        QFETCH(ScriptedResponse, time);
        QFETCH(bool, refused);
        QFETCH(int, limitMs);
        QFETCH(int, timeAsked);
        m_server->setResponse("/time", time);
        NetworkClockOptions options;
        options.requestLimit = std::chrono::milliseconds(limitMs);
        PeriodicRefresh *refresh = makeRefresh(
            4s, options,
            refused ? ScriptedHttpServer::closedUrl(QStringLiteral("/time")) : QString());
        // The heartbeat at 100 ms: a period of four beats passes in 400 ms.
        Heartbeat heartbeat(100ms);
        // Connected after tick, this stops the heartbeat once its twentieth beat has also reached
        // the refresh, since Qt calls slots in connection order.
        int beats = 0;
        connect(&heartbeat, &Heartbeat::beat, refresh, &PeriodicRefresh::tick);
        connect(&heartbeat, &Heartbeat::beat, &heartbeat, [&] {
            if (++beats == 20)
                heartbeat.stop();
        });
        refresh->start();
        heartbeat.start();
        QTRY_VERIFY_WITH_TIMEOUT(!heartbeat.isActive(), 10000);
        // Twenty beats at four per period make five refreshes, and each asks the service whatever
        // happened to the clock.
        QTRY_COMPARE_WITH_TIMEOUT(serviceRequests(), 5, 5000);
        // now() gives no time in any row: no answer within the limit ever set the clock.
        QVERIFY(!m_clock->now());
        QTRY_COMPARE_WITH_TIMEOUT(timeRequests(), refused ? 0 : timeAsked, 5000);
        // A further wait shows that no late refresh adds a sixth service request after the
        // heartbeat stops.
        QTest::qWait(200);
        QCOMPARE(serviceRequests(), 5);
    }

    void refreshDueWhileTheServiceIsAskedIsNotDoubled()
    {
        // The 400 ms delay keeps the service request open across the next three ticks, 150 ms in
        // all.
        auto slow = ScriptedResponse::text(kServiceReply);
        slow.delayMs = 400;
        m_server->setResponse(kServicePath, slow);
        // With a 1 s period every tick is due, so each of the three later ticks would start a
        // refresh if the running one did not hold them back.
        PeriodicRefresh *refresh = makeRefresh(1s);
        QSignalSpy synced(m_clock.get(), &NetworkClock::synced);
        refresh->start();
        QVERIFY(synced.wait(5000));
        QCOMPARE(m_clock->text(), QStringLiteral("2026-12-06 15:51:46"));

        QSignalSpy refreshed(refresh, &PeriodicRefresh::refreshed);
        refresh->tick();
        QVERIFY(refresh->isRunning());
        // Beats go on while the service is asked: the clock runs, and no
        // second refresh starts.
        for (int i = 0; i < 3; ++i) {
            QTest::qWait(50);
            refresh->tick();
        }
        // Four ticks since the sync, the one that started the refresh and three more, move the
        // clock one second each: 15:51:46 becomes 15:51:50.
        QCOMPARE(m_clock->text(), QStringLiteral("2026-12-06 15:51:50"));
        QVERIFY(refreshed.wait(5000));
        // One service request despite four due ticks.
        QCOMPARE(serviceRequests(), 1);
        QCOMPARE(requestOrder(), QStringList({QStringLiteral("time"), QStringLiteral("info"),
                                              QStringLiteral("time")}));
        // The refresh set the clock from the network.
        QCOMPARE(m_clock->text(), QStringLiteral("2026-12-06 15:51:46"));
        // The next period's runs.
        refresh->tick();
        // Once that refresh has ended, the next due tick starts a new one.
        QVERIFY(refreshed.wait(5000));
        QCOMPARE(serviceRequests(), 2);
    }

    // The distributor code is read at every refresh: one written, changed or
    // removed while the program runs is sent from the next refresh on.
    void distributorCodeReadAtEveryRefresh_data()
    {
        QTest::addColumn<QByteArray>("before"); // the settings file; empty: none
        QTest::addColumn<QByteArray>("after");  // empty: removed
        QTest::addColumn<QString>("firstCode");
        QTest::addColumn<QString>("nextCode");

        // The code sent when the settings give none, whether there is no file, no key or an empty
        // value.
        const QString fallback = QStringLiteral("yydkw_ugrixrsw");
        QTest::newRow("changed") << QByteArray("[daili]\ncode=abc\n")
                                 << QByteArray("[daili]\ncode=def\n") << "abc"
                                 << "def";
        QTest::newRow("key removed")
            << QByteArray("[daili]\ncode=abc\n") << QByteArray("[vip_user_info]\nlogin_user=x\n")
            << "abc" << fallback;
        QTest::newRow("emptied") << QByteArray("[daili]\ncode=abc\n")
                                 << QByteArray("[daili]\ncode=\n") << "abc" << fallback;
        QTest::newRow("file removed")
            << QByteArray("[daili]\ncode=abc\n") << QByteArray() << "abc" << fallback;
        QTest::newRow("written later")
            << QByteArray() << QByteArray("[daili]\ncode=new\n") << fallback << "new";
    }

    void distributorCodeReadAtEveryRefresh()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(QString, firstCode);
        QFETCH(QString, nextCode);
        // The file is removed first, so empty content leaves no file at all. Otherwise the content
        // is written whole, and the lambda reports whether every byte went out.
        const auto writeSettings = [this](const QByteArray &content) {
            QFile::remove(settingsPath());
            if (content.isEmpty())
                return true;
            QFile file(settingsPath());
            return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
        };
        QVERIFY(writeSettings(before));
        PeriodicRefresh *refresh = makeRefresh(1s);
        QSignalSpy refreshed(refresh, &PeriodicRefresh::refreshed);
        refresh->start();
        // With a 1 s period, start and then one tick give the first refresh.
        refresh->tick();
        QVERIFY(refreshed.wait(5000));
        QCOMPARE(lastCode(), firstCode);
        // m_code->last() must match the code that actually went out in the query.
        QCOMPARE(m_code->last(), firstCode);

        QVERIFY(writeSettings(after));
        // Not before the next asking of the service information.
        QCOMPARE(m_code->last(), firstCode);
        refresh->tick();
        QVERIFY(refreshed.wait(5000));
        // The second tick gives the second service request, and that is when the rewritten file is
        // read.
        QCOMPARE(serviceRequests(), 2);
        QCOMPARE(lastCode(), nextCode);
        QCOMPARE(m_code->last(), nextCode);
    }
};

QTEST_GUILESS_MAIN(PeriodicRefreshTest)
#include "tst_periodicrefresh.moc"
