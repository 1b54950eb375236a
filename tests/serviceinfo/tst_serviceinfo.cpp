/*
 * Drives ServiceInfoRequest against a scripted local HTTP server and checks parseServiceInfo on
 * its own. init builds a fresh temporary folder, server and client for each test, and loadConfig
 * points the configuration at that server. ask runs one request to its finished report, counting
 * reports and tries that were sent but brought an empty body. The tests cover the query built from
 * configuration and distributor code, how reply members become plan URL, platform list and
 * announcement, and how failed tries lead to a second try and then a single report that was not
 * received.
 */
#include "net/httpexchange.h"
#include "serviceinfo/serviceinfo.h"
#include "settings/appconfig.h"
#include "settings/distributorcode.h"
#include "support/httpserver.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace marovi;
using namespace std::chrono_literals;
using test::ScriptedHttpServer;
using test::ScriptedResponse;

// Registering these types lets the signal spy store ServiceInfo arguments and lets the data rows
// carry ScriptedResponse values.
Q_DECLARE_METATYPE(marovi::ServiceInfo)
Q_DECLARE_METATYPE(marovi::test::ScriptedResponse)

namespace {
// The script path on the scripted server, with its leading double slash kept;
// requestCarriesTheQuery compares it with serviceScriptUrl and with the request target.
const QByteArray kPath = "//spcenter/caieventhandle.php";
} // namespace

class ServiceInfoTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<ScriptedHttpServer> m_server;
    std::unique_ptr<HttpClient> m_http;
    AppConfig m_config;
    // Built from m_config.settings, so it is rebuilt on every loadConfig to follow the settings
    // file just loaded.
    std::unique_ptr<DistributorCode> m_code;

    // The configuration of the folder, asking the scripted server (or
    // serviceUrl).
    void loadConfig(const QString &serviceUrl = {})
    {
        // Reloads from the folder, so a cfg/cfg.ini written before this call is picked up.
        m_config = AppConfig::load(m_folder->path());
        // With no URL given, the service base is the scripted server's root.
        m_config.serviceBaseUrl =
            serviceUrl.isEmpty() ? m_server->url(QStringLiteral("/")) : serviceUrl;
        m_code = std::make_unique<DistributorCode>(m_config.settings);
    }

    // One asking of the service, waited for; its reports, and the tries
    // that were sent and brought no body (what the slow-network notice of
    // the window is decided from).
    struct Outcome {
        int reports = 0;
        bool runningAfterStart = false;
        // Starts true so that, when no report arrives, a check for a request no longer running
        // fails instead of passing by default.
        bool runningAfterReport = true;
        ServiceInfo info;
        int emptyTries = 0;
    };
    Outcome ask(std::chrono::milliseconds limit = 3000ms)
    {
        ServiceInfoRequest request(m_http.get(), m_config, m_code.get(), nullptr, limit);
        Outcome outcome;
        // A try counts as empty only when it was actually sent and its body is empty; tries that
        // ended as NotSent are left out.
        connect(&request, &ServiceInfoRequest::tryEnded, [&](const HttpResult &result) {
            if (result.outcome != HttpOutcome::NotSent && result.body.isEmpty())
                ++outcome.emptyTries;
        });
        QSignalSpy finished(&request, &ServiceInfoRequest::finished);
        request.start();
        outcome.runningAfterStart = request.isRunning();
        // The second start comes while the request is under way; the request-count checks in the
        // tests show it sends nothing more.
        request.start(); // under way already: no second asking
        // The wait covers both tries with room to spare: for a 300 ms limit it is 5 × 300 + 5000 =
        // 6500 ms.
        if (finished.wait(5 * int(limit.count()) + 5000)) {
            // The pause gives a duplicate finished signal time to arrive, so reports would count
            // it.
            QTest::qWait(50); // a second report would come now
            // The report's ServiceInfo is the first argument of the first finished signal.
            outcome.info = finished.first().first().value<ServiceInfo>();
            outcome.runningAfterReport = request.isRunning();
        }
        // Counted even when the wait timed out, in which case it is 0 and the test's report check
        // fails.
        outcome.reports = int(finished.count());
        return outcome;
    }

private slots:
    void initTestCase() { qRegisterMetaType<ServiceInfo>(); }

    void init()
    {
        // Each test gets an empty folder with a cfg subfolder, where requestCarriesTheQuery may
        // write cfg.ini.
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("cfg")));
        m_server = std::make_unique<ScriptedHttpServer>();
        // By default the server answers with a minimal object whose plan URL is "x".
        m_server->setResponse(kPath, ScriptedResponse::text(R"({"shop_url":"x"})"));
        m_http = std::make_unique<HttpClient>();
        loadConfig();
    }

    void cleanup()
    {
        // The client is destroyed before the server it was talking to.
        m_http.reset();
        m_server.reset();
    }

    void requestCarriesTheQuery_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QByteArray>("code");
        // With no settings file, or an empty code, the code sent is the default one.
        QTest::newRow("no settings file") << QByteArray() << QByteArray("yydkw_ugrixrsw");
        QTest::newRow("code from the file")
            << QByteArray("[daili]\ncode=abc\n") << QByteArray("abc");
        QTest::newRow("empty code")
            << QByteArray("[DAILI]\nCode=\n") << QByteArray("yydkw_ugrixrsw");
        // The code goes into the query unescaped; the check against the server compares the
        // decoded target.
        QTest::newRow("sent as read") << QByteArray("[daili]\ncode=a&b c\n") << QByteArray("a&b c");
    }

    void requestCarriesTheQuery()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QByteArray, code);
        if (!settings.isEmpty()) {
            QFile file(m_folder->filePath(QStringLiteral("cfg/cfg.ini")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(settings);
        }
        loadConfig();
        QCOMPARE(m_code->last(), QString::fromUtf8(code));
        QCOMPARE(m_config.serviceScriptUrl(),
                 m_server->url(QStringLiteral("//spcenter/caieventhandle.php")));
        QCOMPARE(m_config.productTitle, QStringLiteral("Marovi"));
        QCOMPARE(m_config.versionText, QStringLiteral("v1.6"));
        QCOMPARE(m_config.buildDate, QStringLiteral("20170508"));

        // The version text v1.6 is sent with its dot turned into an underscore, as v1_6.
        const QByteArray query =
            "?act=kestro_zt_info&pt=default&code=" + code + "&c=Marovi&v=v1_6&b=20170508";
        QCOMPARE(serviceInfoQuery(m_config, m_code->last()), QString::fromUtf8(query));
        const Outcome outcome = ask();
        QCOMPARE(outcome.reports, 1);
        QVERIFY(outcome.runningAfterStart);
        QVERIFY(!outcome.runningAfterReport);
        QCOMPARE(outcome.info.planUrl, QStringLiteral("x"));
        const auto requests = m_server->requests();
        QCOMPARE(requests.size(), 1);
        // The query is sent twice, in the target and as the form-encoded POST body.
        QCOMPARE(requests[0].method, QByteArray("POST"));
        QCOMPARE(requests[0].decodedTarget(), kPath + query);
        QCOMPARE(requests[0].body, query);
        QCOMPARE(requests[0].header("Content-Type"),
                 QByteArray("application/x-www-form-urlencoded"));
    }

    void replyValues_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("received");
        QTest::addColumn<QString>("planUrl");
        QTest::addColumn<QString>("platforms");
        QTest::addColumn<QString>("announcement");

        // Escaped slashes come back plain, and non-ASCII text is kept as it is.
        QTest::newRow("escaped slashes")
            << R"({"shop_url":"http:\/\/h\/p?u={ACC}&p={PASS}","new_ver_desc":"甲|1,乙|2","annouce":"新公告"})"
            << true << "http://h/p?u={ACC}&p={PASS}"
            << "甲|1,乙|2"
            << "新公告";
        QTest::newRow("empty announcement")
            << R"({"shop_url":"s","new_ver_desc":"","annouce":""})" << true << "s"
            << ""
            << "";
        // Anything but a JSON object is no service information.
        QTest::newRow("not JSON") << "<html>oops</html>" << false << ""
                                  << ""
                                  << "";
        QTest::newRow("JSON list") << R"([{"shop_url":"s"}])" << false << ""
                                   << ""
                                   << "";
        QTest::newRow("JSON text") << R"("s")" << false << ""
                                   << ""
                                   << "";
        // An empty object still counts as received, unlike a reply that is not an object; its
        // values are simply empty.
        QTest::newRow("empty object") << "{}" << true << ""
                                      << ""
                                      << "";
        // Numbers give their text and null gives empty text.
        QTest::newRow("number and null")
            << R"({"shop_url":12,"new_ver_desc":null,"annouce":1.5})" << true << "12"
            << ""
            << "1.5";
        // Only strings and numbers give text; true, an object and a list all give empty text.
        QTest::newRow("true, object and list are no text")
            << R"({"shop_url":[1,2],"new_ver_desc":{"a":1},"annouce":true})" << true << ""
            << ""
            << "";
        QTest::newRow("false and an empty list")
            << R"({"new_ver_desc":[],"annouce":false})" << true << ""
            << ""
            << "";
        QTest::newRow("markup stays text") << R"({"annouce":"<b>注意</b>"})" << true << ""
                                           << ""
                                           << "<b>注意</b>";
        QTest::newRow("empty reply") << "" << false << ""
                                     << ""
                                     << "";
    }

    void replyValues()
    {
        QFETCH(QString, reply);
        QFETCH(bool, received);
        QFETCH(QString, planUrl);
        QFETCH(QString, platforms);
        QFETCH(QString, announcement);
        const ServiceInfo info = parseServiceInfo(reply);
        QCOMPARE(info.received, received);
        QCOMPARE(info.planUrl, planUrl);
        QCOMPARE(info.platformList, platforms);
        QCOMPARE(info.announcement, announcement);
    }

    void secondTryUsedAfterAnEmptyReply()
    {
        // The first try gets no answer within the 300 ms limit, and the timer swaps in a real
        // answer at 100 ms, so the second try succeeds.
        m_server->setResponse(kPath, ScriptedResponse::silence(2000));
        // The service comes back while the first request waits in vain.
        QTimer::singleShot(100, [this] {
            m_server->setResponse(kPath, ScriptedResponse::text(R"({"shop_url":"second"})"));
        });
        const Outcome outcome = ask(300ms);
        QCOMPARE(outcome.reports, 1);
        // Exactly two requests reach the server: the empty first try and the answered second one.
        QCOMPARE(m_server->requestCount(), 2);
        QVERIFY(outcome.info.received);
        QCOMPARE(outcome.info.planUrl, QStringLiteral("second"));
        QCOMPARE(outcome.emptyTries, 1);
    }

    void twoEmptyRepliesAreNotReceived()
    {
        // The service URL is one the scripted server gives as closed, so both tries fail and one
        // report says nothing was received.
        loadConfig(ScriptedHttpServer::closedUrl(QStringLiteral("/")));
        const Outcome outcome = ask(200ms);
        QCOMPARE(outcome.reports, 1);
        QVERIFY(!outcome.info.received);
        QVERIFY(outcome.info.planUrl.isEmpty());
        QVERIFY(outcome.info.platformList.isEmpty());
        QVERIFY(outcome.info.announcement.isEmpty());
    }

    // Each row is a server response with the number of requests the server must see, how many of
    // them are empty tries, and whether the report counts as received.
    void emptyTriesAndResults_data()
    {
        QTest::addColumn<ScriptedResponse>("response");
        QTest::addColumn<int>("tries");
        QTest::addColumn<int>("emptyTries");
        QTest::addColumn<bool>("received");
        QTest::newRow("answer") << ScriptedResponse::text(R"({"shop_url":"x"})") << 1 << 0 << true;
        // A 200 status with an empty body is tried twice, and both tries count as empty.
        QTest::newRow("empty answer") << ScriptedResponse::text("") << 2 << 2 << false;
        // An error status is no answer of the service, whatever its body.
        QTest::newRow("error status with text")
            << ScriptedResponse::text(R"({"shop_url":"x"})", 500) << 2 << 0 << false;
        QTest::newRow("error status without text")
            << ScriptedResponse::text("", 503) << 2 << 2 << false;
        QTest::newRow("a proxy's error page")
            << ScriptedResponse::text("<html><body>503 Service Unavailable</body></html>", 503,
                                      "text/html")
            << 2 << 0 << false;
        // A 200 page that is not JSON is also retried and ends as not received.
        QTest::newRow("a page that is not JSON")
            << ScriptedResponse::text("<html>maintenance</html>", 200, "text/html") << 2 << 0
            << false;
        // Silence longer than the limit makes both tries empty.
        QTest::newRow("no answer") << ScriptedResponse::silence(2000) << 2 << 2 << false;
    }

    void emptyTriesAndResults()
    {
        QFETCH(ScriptedResponse, response);
        QFETCH(int, tries);
        QFETCH(int, emptyTries);
        QFETCH(bool, received);
        m_server->setResponse(kPath, response);
        const Outcome outcome = ask(300ms);
        QCOMPARE(outcome.reports, 1);
        QCOMPARE(m_server->requestCount(), tries);
        QCOMPARE(outcome.emptyTries, emptyTries);
        QCOMPARE(outcome.info.received, received);
    }
};

QTEST_GUILESS_MAIN(ServiceInfoTest)
#include "tst_serviceinfo.moc"
