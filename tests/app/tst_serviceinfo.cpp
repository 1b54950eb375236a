/*
 * Tests how Tavik's init_var fetches service info from a scripted local HTTP server and where the
 * reply's values land. Before each test, init resets the shared app state and makes a temporary
 * folder with a cfg subfolder. It also starts a server that answers kPath with a small JSON body.
 * makeWindow then builds a window whose options point at that server and aims settingsPath at the
 * folder's cfg/cfg.ini. The tests check the POST request init_var sends, how reply fields fill
 * appState and the announcement label, the second try after a silent reply, and the failure text
 * when both tries get nothing.
 */
#include "app/appstate.h"
#include "app/tavik.h"
#include "net/httprequest.h"
#include "settings/ini.h"
#include "support/fakes.h"
#include "support/httpserver.h"
#include "support/testmain.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

using namespace marovi;
using namespace std::chrono_literals;
using test::ScriptedHttpServer;
using test::ScriptedResponse;

namespace {
// The script path the window posts to, with its leading double slash; the request target and
// serviceScriptUrl are both compared against it.
const QByteArray kPath = "//spcenter/caieventhandle.php";
// Status text expected in tips_label[0] once neither try has brought a reply.
const QString kFailure = QStringLiteral("软件初始化失败，请重新启动软件试试看！");
} // namespace

class ServiceInfoTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<ScriptedHttpServer> m_server;
    test::WindowFakes m_fakes;

    // An empty serviceUrl means the scripted server's root. The window's count_down timer is
    // stopped so it does not run during the test, and settingsPath is set after construction so
    // init_var reads cfg.ini from this test's folder.
    std::unique_ptr<Tavik> makeWindow(const QString &serviceUrl = {})
    {
        auto window = std::make_unique<Tavik>(m_fakes.options(
            m_folder->path(),
            serviceUrl.isEmpty() ? m_server->url(QStringLiteral("/")) : serviceUrl, {}));
        window->count_down.stop();
        appState().settingsPath = m_folder->filePath(QStringLiteral("cfg/cfg.ini"));
        return window;
    }

private slots:
    void init()
    {
        // appState is shared by every test in the process, so each one starts from a reset state.
        resetAppState();
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("cfg")));
        m_server = std::make_unique<ScriptedHttpServer>();
        // The default reply is non-empty, so tests that do not replace it expect a single request.
        m_server->setResponse(kPath, ScriptedResponse::text(R"({"shop_url":"x"})"));
        m_fakes.reset();
    }

    void requestCarriesTheQuery_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QByteArray>("code");
        // With no settings file, or an empty code, the request carries a fixed default code. The
        // last row checks that the code goes out exactly as read, with its & and space unescaped
        // in both the target and the body.
        QTest::newRow("no settings file") << QByteArray() << QByteArray("yydkw_ugrixrsw");
        QTest::newRow("code from the file")
            << QByteArray("[daili]\ncode=abc\n") << QByteArray("abc");
        QTest::newRow("empty code")
            << QByteArray("[DAILI]\nCode=\n") << QByteArray("yydkw_ugrixrsw");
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
        auto window = makeWindow();
        window->init_var();

        // For the row whose code is abc, this gives
        // "?act=kestro_zt_info&pt=default&code=abc&c=Marovi&v=v1_6&b=20170508". The same string,
        // including its "?", is expected in the decoded target and as the body.
        const QByteArray query =
            "?act=kestro_zt_info&pt=default&code=" + code + "&c=Marovi&v=v1_6&b=20170508";
        const auto requests = m_server->requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, QByteArray("POST"));
        QCOMPARE(requests[0].decodedTarget(), kPath + query);
        QCOMPARE(requests[0].body, query);
        QCOMPARE(requests[0].header("Content-Type"),
                 QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(appState().distributorCode, QString::fromUtf8(code));
        QCOMPARE(appState().serviceScriptUrl,
                 m_server->url(QStringLiteral("//spcenter/caieventhandle.php")));
        QCOMPARE(appState().productTitle, QStringLiteral("Marovi"));
        QCOMPARE(appState().versionText, QStringLiteral("v1.6"));
        QCOMPARE(appState().buildDate, QStringLiteral("20170508"));
    }

    void replyValues_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("shopUrl");
        QTest::addColumn<QString>("platforms");
        QTest::addColumn<QString>("announcement");

        // The JSON escapes \/ come back as plain slashes. An empty or missing announcement leaves
        // the label's earlier text. A reply that is not JSON empties shopUrl and the platform
        // list. Numbers come back as their text and null as an empty string.
        QTest::newRow("escaped slashes")
            << QByteArray(
                   R"({"shop_url":"http:\/\/h\/p?u={ACC}&p={PASS}","new_ver_desc":"甲|1,乙|2","annouce":"新公告"})")
            << "http://h/p?u={ACC}&p={PASS}"
            << "甲|1,乙|2"
            << "新公告";
        QTest::newRow("empty announcement keeps the line")
            << QByteArray(R"({"shop_url":"s","new_ver_desc":"","annouce":""})") << "s"
            << ""
            << "旧公告";
        QTest::newRow("not JSON") << QByteArray("<html>oops</html>") << ""
                                  << ""
                                  << "旧公告";
        QTest::newRow("number and null")
            << QByteArray(R"({"shop_url":12,"new_ver_desc":null,"annouce":1.5})") << "12"
            << ""
            << "1.5";
        QTest::newRow("markup stays text") << QByteArray(R"({"annouce":"<b>注意</b>"})") << ""
                                           << ""
                                           << "<b>注意</b>";
    }

    void replyValues()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, shopUrl);
        QFETCH(QString, platforms);
        QFETCH(QString, announcement);
        m_server->setResponse(kPath, ScriptedResponse::text(reply));
        auto window = makeWindow();
        // Old values are set first so each row shows which fields the reply overwrites and which
        // it leaves alone.
        appState().shopUrl = QStringLiteral("old");
        window->tips_label[4]->setText(QStringLiteral("旧公告"));
        window->init_var();

        QCOMPARE(appState().shopUrl, shopUrl);
        QCOMPARE(appState().platformListText, platforms);
        QCOMPARE(window->tips_label[4]->text(), announcement);
        // Plain text format is why the markup row shows its tags literally.
        QCOMPARE(window->tips_label[4]->textFormat(), Qt::PlainText);
        QCOMPARE(window->tips_label[0]->text(),
                 QStringLiteral("Tavik软件正在初始化，请稍等。。。"));
    }

    void secondTryUsedAfterAnEmptyReply()
    {
        // Requests give up after 300 ms. The silent reply holds for 2000 ms, so the first try ends
        // empty.
        kestro_tools::ScopedResponseWaitLimit limit(300ms);
        auto silent = ScriptedResponse::silence(2000);
        m_server->setResponse(kPath, silent);
        auto window = makeWindow();
        // The service comes back while the first request waits in vain.
        QTimer::singleShot(100, window.get(), [this] {
            m_server->setResponse(kPath, ScriptedResponse::text(R"({"shop_url":"second"})"));
        });
        window->init_var();
        QCOMPARE(m_server->requestCount(), 2);
        QCOMPARE(appState().shopUrl, QStringLiteral("second"));
        QCOMPARE(window->tips_label[0]->text(),
                 QStringLiteral("Tavik软件正在初始化，请稍等。。。"));
    }

    void twoEmptyRepliesShowTheFailure()
    {
        kestro_tools::ScopedResponseWaitLimit limit(200ms);
        // Nothing listens at the closed URL, so both tries fail. The old shopUrl must survive that
        // failure.
        auto window = makeWindow(ScriptedHttpServer::closedUrl(QStringLiteral("/")));
        appState().shopUrl = QStringLiteral("kept");
        window->init_var();
        QCOMPARE(window->tips_label[0]->text(), kFailure);
        QCOMPARE(appState().shopUrl, QStringLiteral("kept"));
    }

    void startupWithTheServiceDown()
    {
        kestro_tools::ScopedResponseWaitLimit limit(200ms);
        auto window = makeWindow(ScriptedHttpServer::closedUrl(QStringLiteral("/")));
        window->load();
        // The slow-network notices of start-up come before the tray icon
        // exists, so none is shown; a later one is.
        QCOMPARE(window->tips_label[0]->text(), kFailure);
        QVERIFY(!m_fakes.tray.calls.isEmpty());
        for (const auto &call : m_fakes.tray.calls)
            QVERIFY(call.record.szInfo.isEmpty());
        // After start-up, one more failed fetch must produce a tray call that carries notice text.
        kestro_tools::getWebContent(ScriptedHttpServer::closedUrl(QStringLiteral("/")));
        QVERIFY(!m_fakes.tray.calls.last().record.szInfo.isEmpty());
    }
};

MAROVI_TEST_MAIN(ServiceInfoTest)
#include "tst_serviceinfo.moc"
