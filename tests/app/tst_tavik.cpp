/*
 * Drives the Tavik main window against a local scripted HTTP server that answers both the service
 * path and /time. WindowFakes records the tray calls, the message boxes shown with their scripted
 * answer, and the number of session ends. init clears the process-wide appState and builds a new
 * temporary folder (with a cfg subfolder) and a new server for every test, so each test starts
 * from an unloaded window. The tests check what load() sets up: caption, settings path, timers and
 * which labels show. They also check the tray icon's life, twip scaling, the delayed navigation
 * with account markers replaced, the detached startup script, and how closing asks before ending.
 */
#include "app/appstate.h"
#include "app/codepage.h"
#include "app/exporttextbox.h"
#include "app/tavik.h"
#include "app/unixsignals.h"
#include "page/mainweb.h"
#include "support/fakes.h"
#include "support/httpserver.h"
#include "support/testmain.h"
#include "tray/trayshell.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <qpa/qwindowsysteminterface.h>

#include <csignal>
#include <memory>

using namespace marovi;

class TavikTest : public QObject
{
    Q_OBJECT

private:
    // Recreated in init so every test sees an empty folder; the window's options point into it, so
    // cfg.ini and the startup script live under its cfg subfolder.
    std::unique_ptr<QTemporaryDir> m_folder;
    // Collects the tray calls, the message boxes shown and the count of session ends that the
    // window makes through its options; reset in init so every count starts at zero.
    test::WindowFakes m_fakes;
    std::unique_ptr<test::ScriptedHttpServer> m_server;

    // The base URL is the server root and the time URL is /time, so both the service request and
    // the clock sync reach m_server; load() is left to each test.
    std::unique_ptr<Tavik> makeWindow()
    {
        return std::make_unique<Tavik>(m_fakes.options(m_folder->path(),
                                                       m_server->url(QStringLiteral("/")),
                                                       m_server->url(QStringLiteral("/time"))));
    }

    // Puts the startup script at cfg/reg.sh in the test folder; it has to be written before
    // load(), which is where the tests expect it to start.
    void writeScript(const QByteArray &body)
    {
        QFile script(m_folder->filePath(QStringLiteral("cfg/reg.sh")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(body);
    }

private slots:
    void init()
    {
        // appState() is shared by the whole process, so it is cleared first; otherwise a shop URL
        // or clock left by one test would change the next.
        resetAppState();
        m_folder = std::make_unique<QTemporaryDir>();
        // The cfg folder has to exist before cfg.ini or reg.sh can be placed in it.
        QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("cfg")));
        m_fakes.reset();
        // The vendor service and the time source, answering at once.
        m_server = std::make_unique<test::ScriptedHttpServer>();
        // Registered with the leading double slash exactly as the window requests the service
        // path.
        m_server->setResponse("//spcenter/caieventhandle.php",
                              test::ScriptedResponse::text(R"({"annouce":"公告"})"));
        // The body is empty because only the Date header of the time source's reply is read.
        m_server->setResponse("/time", test::ScriptedResponse::text("").withHeader(
                                           "Date", "Sun, 06 Dec 2026 07:51:46 GMT"));
    }

    void loadLeavesTheWindowWaitingForTheDelay()
    {
        auto window = makeWindow();
        window->load();

        QCOMPARE(window->windowTitle(), QStringLiteral("Marovi(v1.6) "));
        QCOMPARE(appState().settingsPath, m_folder->path() + QStringLiteral("/cfg/cfg.ini"));
        QVERIFY(!window->tavik_main_web->mainPage()->silent());
        // load starts both timers: a 2000 ms delay before navigating, and count_down at 1000 ms.
        QVERIFY(window->delay_timer.isActive());
        QCOMPARE(window->delay_timer.interval(), 2000);
        QVERIFY(window->count_down.isActive());
        QCOMPARE(window->count_down.interval(), 1000);

        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The web view stays hidden until the delay fires; meanwhile only labels 0, 1, 2 and 4 of
        // the ones checked are shown.
        QVERIFY(!window->tavik_main_web->isVisible());
        QCOMPARE(window->tips_label[0]->text(),
                 QStringLiteral("Tavik软件正在初始化，请稍等。。。"));
        for (int shown : {0, 1, 2, 4})
            QVERIFY2(window->tips_label[shown]->isVisible(), qPrintable(QString::number(shown)));
        for (int hidden : {5, 6, 7})
            QVERIFY2(!window->tips_label[hidden]->isVisible(), qPrintable(QString::number(hidden)));
        QVERIFY(!window->outplan->isVisible());
        QVERIFY(!window->frame_login->isVisible());
        QVERIFY(!window->frame_reg->isVisible());
        // refreshPeriod stays 0 after load; it is set to 600 only when the delay fires, as
        // startupDelay shows.
        QCOMPARE(appState().refreshPeriod, qint16(0));
    }

    void trayIconLivesFromStartupToUnload()
    {
        auto window = makeWindow();
        // Before load there is no tray icon, so a tip makes no tray call at all.
        window->msgTips(QStringLiteral("before"));
        QVERIFY(m_fakes.tray.calls.isEmpty());

        window->load();
        // Added with the window's icon, and the tooltip is the caption of
        // that moment: the product title, before the full caption is set.
        QCOMPARE(m_fakes.tray.calls.size(), 3);
        // load makes exactly three tray calls in this order: add, then set the icon, then set the
        // tip.
        QCOMPARE(m_fakes.tray.calls[0].message, int(NIM_ADD));
        QCOMPARE(m_fakes.tray.calls[1].message, int(NIM_MODIFY));
        QCOMPARE(m_fakes.tray.calls[1].record.uFlags, quint32(NIF_ICON));
        QVERIFY(!m_fakes.tray.calls[1].icon.isNull());
        QCOMPARE(m_fakes.tray.calls[2].record.uFlags, quint32(NIF_TIP));
        QCOMPARE(QByteArray(m_fakes.tray.calls[2].record.szTip), QByteArray("Marovi"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Marovi(v1.6) "));

        // After load a tip becomes a fourth call carrying a balloon; its strings are stored as
        // ANSI bytes and decoded with fromAnsi before comparing.
        window->msgTips(QStringLiteral("号码已复制到剪切板，请直接ctrl+v粘贴即可"));
        QCOMPARE(m_fakes.tray.calls.size(), 4);
        const TrayRecord &balloon = m_fakes.tray.calls[3].record;
        QCOMPARE(fromAnsi(QByteArray(balloon.szInfoTitle)), QStringLiteral("Tavik提示"));
        QCOMPARE(fromAnsi(QByteArray(balloon.szInfo)),
                 QStringLiteral("号码已复制到剪切板，请直接ctrl+v粘贴即可"));
        // Balloons use the info icon and stay for 2000 ms.
        QCOMPARE(balloon.dwInfoFlags, quint32(NIIF_INFO));
        QCOMPARE(balloon.uTimeout, quint32(2000));

        // Closing deletes the icon as its last tray call and clears curKestroMsgTips; from then on
        // msgTips makes no tray call.
        window->closeWithoutAsking();
        QCOMPARE(m_fakes.tray.calls.last().message, int(NIM_DELETE));
        QVERIFY(!appState().curKestroMsgTips);
        const auto calls = m_fakes.tray.calls.size();
        window->msgTips(QStringLiteral("after"));
        QCOMPARE(m_fakes.tray.calls.size(), calls);
    }

    // A twip is 1/1440 inch, so one twip is logicalDpiX/1440 pixels; at 96 dpi the 15225 x 9150
    // twip window is 1015 x 610 pixels. The X dpi is used for both axes.
    void controlsAreScaledFromTwips()
    {
        auto window = makeWindow();
        const double perTwip = window->logicalDpiX() / 1440.0;
        QCOMPARE(window->size(), QSize(qRound(15225 * perTwip), qRound(9150 * perTwip)));
        QCOMPARE(window->outplan->geometry(), QRect(qRound(10680 * perTwip), qRound(8600 * perTwip),
                                                    qRound(3015 * perTwip), qRound(510 * perTwip)));
        QCOMPARE(window->tips_label[2]->geometry().topLeft(),
                 QPoint(qRound(11640 * perTwip), qRound(8640 * perTwip)));
    }

    void labelsShowServiceTextAsPlainText()
    {
        auto window = makeWindow();
        window->tips_label[4]->setText(QStringLiteral("<b>公告</b>"));
        // Text from the service is shown as is: every label uses PlainText, so markup such as the
        // <b> above is not rendered.
        for (int index : window->tips_label.indexes())
            QCOMPARE(window->tips_label[index]->textFormat(), Qt::PlainText);
        // Label 4 also wraps its text.
        QVERIFY(window->tips_label[4]->wordWrap());
    }

    // tips_label is one object that emits clicked with the label's index, so a single connection
    // serves every label.
    void clicksReachTheDispatcherWithTheirIndex()
    {
        auto window = makeWindow();
        QSignalSpy clicks(&window->tips_label, &TipsLabels::clicked);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTest::mouseClick(window->tips_label[2], Qt::LeftButton);
        QTest::mouseClick(window->tips_label[1], Qt::LeftButton);
        QCOMPARE(clicks.count(), 2);
        QCOMPARE(clicks.at(0).at(0).toInt(), 2);
        QCOMPARE(clicks.at(1).at(0).toInt(), 1);
    }

    // Rows for the delayed navigation: {ACC} and {PASS} in the shop URL are replaced by the
    // account name and password at the moment the delay fires.
    void startupDelay_data()
    {
        QTest::addColumn<QString>("shopUrl");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expected");

        // Before a login both values are empty, so the markers are removed rather than left in the
        // URL.
        QTest::newRow("markers removed before a login")
            << "http://127.0.0.1:9/plan?u={ACC}&p={PASS}"
            << ""
            << ""
            << "http://127.0.0.1:9/plan?u=&p=";
        QTest::newRow("no markers") << "http://127.0.0.1:9/plan?x=1"
                                    << "abc"
                                    << "pw"
                                    << "http://127.0.0.1:9/plan?x=1";
        QTest::newRow("every marker replaced") << "http://127.0.0.1:9/{ACC}?u={ACC}&p={PASS}"
                                               << "abc"
                                               << "pw"
                                               << "http://127.0.0.1:9/abc?u=abc&p=pw";
        // The account is substituted first, so a {PASS} inside the account name is replaced as
        // well: a{PASS} with password pw becomes apw.
        QTest::newRow("account replaced before password") << "http://127.0.0.1:9/plan?u={ACC}"
                                                          << "a{PASS}"
                                                          << "pw"
                                                          << "http://127.0.0.1:9/plan?u=apw";
        // An empty shop URL navigates to an empty URL.
        QTest::newRow("empty shop url") << ""
                                        << ""
                                        << ""
                                        << "";
    }

    void startupDelay()
    {
        QFETCH(QString, shopUrl);
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, expected);

        auto window = makeWindow();
        window->load();
        window->show();
        // Set after load: the delay reads appState when it fires, so these values are the ones
        // used.
        appState().shopUrl = shopUrl;
        appState().accountName = account;
        appState().accountPassword = password;
        QSignalSpy fired(&window->delay_timer, &QTimer::timeout);
        window->delay_timer.setInterval(1); // shorter than the real 2000 ms

        // QTRY_COMPARE runs the event loop until the shortened timer has fired.
        QTRY_COMPARE(fired.count(), 1);
        QCOMPARE(window->tavik_main_web->navigatedUrl(), expected);
        QVERIFY(window->tavik_main_web->isVisible());
        QVERIFY(!window->tips_label[0]->isVisible());
        // The first start sets refreshPeriod to 600 seconds before the clock is synced.
        QCOMPARE(appState().refreshPeriod, qint16(600));
        // Last, the clock: its deadline is one refresh period ahead.
        QCOMPARE(appState().networkClock, QStringLiteral("2026-12-06 15:51:46"));
        // 07:51:46 GMT from the server shows as 15:51:46, eight hours on; adding the 600 s period
        // gives the 16:01:46 deadline.
        QCOMPARE(appState().refreshDeadline, QStringLiteral("2026-12-06 16:01:46"));
        // The delay fires once only: it is stopped afterwards and a further 20 ms adds no second
        // timeout.
        QVERIFY(!window->delay_timer.isActive());
        QTest::qWait(20);
        QCOMPARE(fired.count(), 1);
    }

    // The empty row writes no script; the other two check that load neither waits for the script
    // nor fails on its exit code.
    void startupScriptRunsDetached_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("runs");
        QTest::newRow("none") << QByteArray() << false;
        // The script writes started at once and done only after sleeping 3 s; the files appear in
        // the test folder, so the script runs with that folder as its working directory.
        QTest::newRow("slow script is not waited for")
            << QByteArray("echo noise; echo started > started; sleep 3; echo done > done\n")
            << true;
        QTest::newRow("failing script is ignored")
            << QByteArray("echo started > started; exit 3\n") << true;
    }

    void startupScriptRunsDetached()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, runs);
        if (!script.isEmpty())
            writeScript(script);

        auto window = makeWindow();
        QElapsedTimer elapsed;
        elapsed.start();
        window->load();
        // load has to return in under 2 s even though the script sleeps 3 s, so the script is
        // started without waiting for it.
        QVERIFY(elapsed.elapsed() < 2000);
        QVERIFY(window->delay_timer.isActive());

        const QString started = m_folder->filePath(QStringLiteral("started"));
        if (runs) {
            QTRY_VERIFY(QFile::exists(started));
            // done is still absent, so the script is still running after load has returned.
            QVERIFY(!QFile::exists(m_folder->filePath(QStringLiteral("done"))));
        } else {
            // With no script, 100 ms pass and no started file appears.
            QTest::qWait(100);
            QVERIFY(!QFile::exists(started));
        }
    }

    // fromWindowSystem chooses the close box over closeWithoutAsking; answer is the box's scripted
    // reply; asked and ends are the expected box count and whether the session ended.
    void closing_data()
    {
        QTest::addColumn<bool>("fromWindowSystem");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("ends");
        QTest::newRow("close box, OK") << true << true << true << true;
        QTest::newRow("close box, Cancel") << true << false << true << false;
        QTest::newRow("session end or stop request") << false << false << false << true;
    }

    void closing()
    {
        QFETCH(bool, fromWindowSystem);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        QFETCH(bool, ends);

        auto window = makeWindow();
        window->load();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        m_fakes.boxes.answer = answer;

        if (fromWindowSystem) {
            // SynchronousDelivery handles the close event before returning, so the box and its
            // answer are already recorded on the next line.
            QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
                window->windowHandle());
        } else {
            window->closeWithoutAsking();
        }

        QCOMPARE(m_fakes.boxes.shown.size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(m_fakes.boxes.shown[0].text, QStringLiteral("确认退出?"));
            QCOMPARE(m_fakes.boxes.shown[0].title, QStringLiteral("Marovi - 关闭提示"));
            QVERIFY(m_fakes.boxes.shown[0].confirm);
        }
        // ended counts calls to the session-ending hook: one for OK and for closeWithoutAsking,
        // none for Cancel.
        QCOMPARE(m_fakes.ended, ends ? 1 : 0);
        // Cancel keeps everything as it was.
        QCOMPARE(window->isVisible(), !ends);
        // Ending hides the window and stops both timers; Cancel leaves the window shown and both
        // timers running.
        QCOMPARE(window->count_down.isActive(), !ends);
        QCOMPARE(window->delay_timer.isActive(), !ends);
    }

    // SIGHUP and SIGTERM raised on this thread arrive as received, in the order raised;
    // QTRY_COMPARE runs the event loop until both are there.
    void stopRequestsArriveOnTheUiThread()
    {
        UnixSignals stopRequests;
        QSignalSpy received(&stopRequests, &UnixSignals::received);
        ::raise(SIGHUP);
        ::raise(SIGTERM);
        QTRY_COMPARE(received.count(), 2);
        QCOMPARE(received.at(0).at(0).toInt(), int(SIGHUP));
        QCOMPARE(received.at(1).at(0).toInt(), int(SIGTERM));
    }
};

MAROVI_TEST_MAIN(TavikTest)
#include "tst_tavik.moc"
