// The window recovers by itself from a service that was away at start-up or
// answered with an error page, a time source that did not answer, and a
// page whose renderer died; and the export never keeps numbers the page did
// not just give.
#include "account/accounttools.h"
#include "app/mainwindow.h"
#include "clock/networkclock.h"
#include "export/exporttext.h"
#include "export/exporttextbox.h"
#include "export/exportticker.h"
#include "page/mainweb.h"
#include "serviceinfo/serviceinfo.h"
#include "support/httpserver.h"
#include "support/testmain.h"
#include "support/windowharness.h"
#include "tray/slownetworknotice.h"
#include "ui/labelstrip.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <csignal>

using namespace marovi;
using namespace std::chrono_literals;
using test::ScriptedResponse;

namespace {

const QByteArray kInfoPath = "//spcenter/caieventhandle.php";
// A plan page whose numbers change with every read of the issue.
const QByteArray kPlanPage = "<!doctype html><html><head><script>"
                             "var tzIss = '2026-001', tzNums = '01 02 03';"
                             "</script></head><body>plan</body></html>";
const QString kNumbers = QStringLiteral("投注期:2026-001\r\n01 02 03 \r\n");
const QString kFailure = QStringLiteral("软件初始化失败，请重新启动软件试试看！");
const QString kStarting = QStringLiteral("Tavik软件正在初始化，请稍等。。。");

} // namespace

class RecoveryTest : public QObject
{
    Q_OBJECT

private:
    // The service information that names the plan page on the same server.
    static ScriptedResponse planInfo(test::WindowHarness &harness)
    {
        const QJsonObject info{{QStringLiteral("shop_url"), harness.server().url("/plan")},
                               {QStringLiteral("annouce"), QStringLiteral("公告")}};
        return ScriptedResponse::text(QJsonDocument(info).toJson(QJsonDocument::Compact));
    }

    // The service information names the plan page on the same server.
    static void servePlan(test::WindowHarness &harness)
    {
        harness.server().setResponse(kInfoPath, planInfo(harness));
        harness.server().setResponse("/plan", ScriptedResponse::text(kPlanPage, 200, "text/html"));
    }

private slots:
    void serviceAwayAtStartUpComesBack()
    {
        test::WindowHarness harness;
        harness.windowOptions.startupDelay = 100ms;
        harness.windowOptions.firstServiceRetry = 200ms;
        harness.windowOptions.clock.firstRetry = 200ms;
        servePlan(harness);
        harness.server().setRefusing(true);

        // Refused at once: the window does not wait out 2 × 9,999 ms.
        QElapsedTimer elapsed;
        elapsed.start();
        auto window = harness.startWindow();
        QVERIFY2(elapsed.elapsed() < 3000, qPrintable(QString::number(elapsed.elapsed())));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        // The failure stays in sight, past the start-up delay.
        const QString failure = QString::fromUtf8(kServiceInfoFailed);
        QCOMPARE(harness.notifier.noticeTexts().value(0), failure);
        QTest::qWait(400);
        QVERIFY(window->labels()[WindowLabel::Status]->isVisible());
        QCOMPARE(window->labels()[WindowLabel::Status]->text(), failure);
        QVERIFY(!window->browser()->isVisible());
        QVERIFY(window->serviceRetryPause().count() > 0);
        QVERIFY(!window->clock()->now());
        // The retries (two tries each) tell the slow network once, for the
        // whole outage.
        QTRY_COMPARE(harness.notifier.noticeTexts(),
                     QStringList({failure, SlowNetworkNotice::text()}));

        // Back: plan page, announcement and clock, without a restart.
        harness.server().setRefusing(false);
        QTRY_COMPARE_WITH_TIMEOUT(window->browser()->navigatedUrl(),
                                  planPageUrl(harness.server().url("/plan"), {}, {}), 10000);
        QVERIFY(window->browser()->isVisible());
        QVERIFY(!window->labels()[WindowLabel::Status]->isVisible());
        QCOMPARE(window->labels()[WindowLabel::Announcement]->text(), QStringLiteral("公告"));
        QTRY_VERIFY_WITH_TIMEOUT(window->clock()->now().has_value(), 10000);
        QCOMPARE(window->clock()->text(), QStringLiteral("2026-12-06 15:51:46"));
        QCOMPARE(window->serviceRetryPause(), 0ms);
        QCOMPARE(harness.notifier.noticeTexts().size(), 2);
    }

    void exportGoesBlankWhileTheRendererIsDeadAndComesBack()
    {
        test::WindowHarness harness;
        harness.windowOptions.startupDelay = 50ms;
        harness.windowOptions.tickPeriod = 200ms;
        harness.windowOptions.reloadPauses = {300ms, 1000ms};
        servePlan(harness);
        auto window = harness.startWindow();
        window->show();
        QTRY_COMPARE_WITH_TIMEOUT(window->exportBox()->text(), kNumbers, 10000);

        QTRY_VERIFY(window->browser()->page()->renderProcessPid() > 0);
        QElapsedTimer sinceKill;
        QCOMPARE(::kill(pid_t(window->browser()->page()->renderProcessPid()), SIGKILL), 0);
        sinceKill.start();
        // Within two ticks the box holds no numbers.
        QTRY_COMPARE_WITH_TIMEOUT(window->exportBox()->text(), QString::fromUtf8(kNoNumbersText),
                                  2000);
        QVERIFY2(sinceKill.elapsed() <= 2 * 200 + 200,
                 qPrintable(QString::number(sinceKill.elapsed())));
        // The page is loaded again, and its numbers come back.
        QTRY_COMPARE_WITH_TIMEOUT(window->exportBox()->text(), kNumbers, 10000);
    }

    void anotherSitesNumbersNeverReachTheBox()
    {
        test::WindowHarness harness;
        harness.windowOptions.startupDelay = 50ms;
        harness.windowOptions.tickPeriod = 200ms;
        servePlan(harness);
        test::ScriptedHttpServer other;
        other.setResponse("/plan",
                          ScriptedResponse::text("<!doctype html><script>var tzIss = '2026-999', "
                                                 "tzNums = '66 66 66';</script>other",
                                                 200, "text/html"));
        auto window = harness.startWindow();
        window->show();
        QTRY_COMPARE_WITH_TIMEOUT(window->exportBox()->text(), kNumbers, 10000);

        // The page goes to a second local server by itself: no numbers, until
        // it is back on the plan site.
        window->browser()->page()->runJavaScript(
            QStringLiteral("location.href = '%1';").arg(other.url(QStringLiteral("/plan"))));
        QTRY_COMPARE_WITH_TIMEOUT(window->exportBox()->text(), QString::fromUtf8(kNoNumbersText),
                                  10000);
        QTest::qWait(3 * 200);
        QCOMPARE(window->exportBox()->text(), QString::fromUtf8(kNoNumbersText));
        window->browser()->page()->runJavaScript(
            QStringLiteral("location.href = '%1';").arg(harness.server().url("/plan")));
        QTRY_COMPARE_WITH_TIMEOUT(window->exportBox()->text(), kNumbers, 10000);
    }

    void firstClockSyncIsRetriedUntilSet()
    {
        test::WindowHarness harness;
        harness.windowOptions.startupDelay = 50ms;
        harness.windowOptions.clock.firstRetry = 100ms;
        harness.windowOptions.clock.requestLimit = 200ms;
        harness.server().setResponse("/time", ScriptedResponse::silence(5000));
        auto window = harness.startWindow();
        QTRY_VERIFY(window->clock()->setRetryPause().count() > 0);
        QVERIFY(!window->clock()->now());

        harness.server().setResponse("/time", ScriptedResponse::text("").withHeader(
                                                  "Date", "Sun, 06 Dec 2026 07:51:46 GMT"));
        QTRY_VERIFY_WITH_TIMEOUT(window->clock()->now().has_value(), 10000);
        QCOMPARE(window->clock()->setRetryPause(), 0ms);
        QVERIFY(window->refresh()->isStarted());
    }

    // Until a plan page has been opened, the first service information that
    // names one opens it, whether a retry or a periodic refresh brings it.
    void planPageOpensFromTheFirstAddress_data()
    {
        QTest::addColumn<QByteArray>("startup"); // the start-up's reply
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("retries"); // the start-up failed: retries follow
        QTest::addColumn<int>("firstRetryMs");
        QTest::newRow("503 page, then a good reply to the retry")
            << QByteArray("<html><body>503 Service Unavailable</body></html>") << 503 << true
            << 200;
        QTest::newRow("503 page, then a good reply to the refresh")
            << QByteArray("<html><body>503 Service Unavailable</body></html>") << 503 << true
            << 600000;
        QTest::newRow("no address, then one from the refresh")
            << QByteArray(R"({"annouce":"公告"})") << 200 << false << 200;
    }

    void planPageOpensFromTheFirstAddress()
    {
        QFETCH(QByteArray, startup);
        QFETCH(int, status);
        QFETCH(bool, retries);
        QFETCH(int, firstRetryMs);
        test::WindowHarness harness;
        harness.windowOptions.startupDelay = 100ms;
        harness.windowOptions.firstServiceRetry = std::chrono::milliseconds(firstRetryMs);
        // A refresh every 20 beats of 100 ms.
        harness.windowOptions.tickPeriod = 100ms;
        harness.windowOptions.refreshPeriod = 20s;
        servePlan(harness);
        harness.server().setResponse(kInfoPath,
                                     ScriptedResponse::text(startup, status, "text/html"));
        auto window = harness.startWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY(window->refresh()->isStarted());
        QCOMPARE(window->labels()[WindowLabel::Status]->isVisible(), retries);
        QCOMPARE(window->labels()[WindowLabel::Status]->text(), retries ? kFailure : kStarting);
        QCOMPARE(harness.notifier.noticeTexts(), retries ? QStringList{kFailure} : QStringList());
        QVERIFY(window->browser()->navigatedUrl().isEmpty());

        const int asked = harness.server().requestCount();
        harness.server().setResponse(kInfoPath, planInfo(harness));
        QTRY_COMPARE_WITH_TIMEOUT(window->browser()->navigatedUrl(),
                                  planPageUrl(harness.server().url("/plan"), {}, {}), 10000);
        QVERIFY(window->browser()->isVisible());
        QVERIFY(!window->labels()[WindowLabel::Status]->isVisible());
        QCOMPARE(window->serviceRetryPause(), 0ms);
        QVERIFY(harness.server().requestCount() > asked);
    }

    // The beat goes on while a refresh waits for the service: the export
    // is written every second all the same.
    void exportGoesOnDuringARefresh()
    {
        test::WindowHarness harness;
        harness.windowOptions.startupDelay = 50ms;
        harness.windowOptions.tickPeriod = 100ms;
        harness.windowOptions.refreshPeriod = 10s;
        servePlan(harness);
        auto window = harness.startWindow();
        window->show();
        QTRY_COMPARE_WITH_TIMEOUT(window->exportBox()->text(), kNumbers, 10000);

        auto slow = planInfo(harness);
        slow.delayMs = 800;
        harness.server().setResponse(kInfoPath, slow);
        int exportsInRefresh = 0;
        connect(window->ticker(), &ExportTicker::exported, window.get(),
                [&](const ExportValue &value) {
                    if (window->refresh()->isRunning() && value.text == kNumbers)
                        ++exportsInRefresh;
                });
        // Eight beats or so pass while the service is asked.
        QTRY_VERIFY_WITH_TIMEOUT(exportsInRefresh >= 3, 10000);
        QCOMPARE(window->exportBox()->text(), kNumbers);
    }

    void replyReachesTheLabels_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("planUrl");
        QTest::addColumn<QString>("announcement");
        QTest::addColumn<bool>("received");
        QTest::newRow("announcement shown as text")
            << QByteArray(R"({"shop_url":"http:\/\/h\/p","annouce":"<b>注意</b>"})") << "http://h/p"
            << "<b>注意</b>" << true;
        QTest::newRow("empty announcement keeps the line")
            << QByteArray(R"({"shop_url":"s","annouce":""})") << "s"
            << "旧公告" << true;
        // Not the service's information: the start-up failed.
        QTest::newRow("not JSON keeps the line") << QByteArray("<html>oops</html>") << ""
                                                 << "旧公告" << false;
    }

    void replyReachesTheLabels()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, planUrl);
        QFETCH(QString, announcement);
        QFETCH(bool, received);
        test::WindowHarness harness;
        harness.server().setResponse(kInfoPath, ScriptedResponse::text(reply));
        auto window = harness.makeWindow();
        window->labels()[WindowLabel::Announcement]->setText(QStringLiteral("旧公告"));
        QSignalSpy started(window.get(), &MainWindow::started);
        window->start();
        QVERIFY(started.wait(10000));

        QCOMPARE(window->planUrl(), planUrl);
        QCOMPARE(window->labels()[WindowLabel::Announcement]->text(), announcement);
        QCOMPARE(window->labels()[WindowLabel::Announcement]->textFormat(), Qt::PlainText);
        QCOMPARE(window->labels()[WindowLabel::Status]->text(), received ? kStarting : kFailure);
        QCOMPARE(harness.notifier.noticeTexts(), received ? QStringList() : QStringList{kFailure});
        QCOMPARE(window->serviceRetryPause().count() > 0, !received);
    }

    void startupWithTheServiceDown()
    {
        test::WindowHarness harness;
        harness.windowOptions.responseLimit = 200ms;
        harness.server().setResponse(kInfoPath, ScriptedResponse::silence(2000));
        auto window = harness.startWindow();
        // The start-up went on to its end all the same.
        QVERIFY(window->startupTimer().isActive());
        QVERIFY(harness.notifier.iconShown);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(window->labels()[WindowLabel::Status]->isVisible());
        QCOMPARE(window->labels()[WindowLabel::Status]->text(), kFailure);
        QVERIFY(window->planUrl().isEmpty());
        // The slow-network notices of start-up come before the tray icon
        // is shown, so none is shown; the failure itself is, once the icon
        // is there.
        QCOMPARE(harness.notifier.noticeTexts(), QStringList{kFailure});

        // A later refresh reaches the service: its address is taken...
        harness.server().setResponse(kInfoPath, ScriptedResponse::text(R"({"shop_url":"kept"})"));
        window->refresh()->run();
        QTRY_COMPARE(window->planUrl(), QStringLiteral("kept"));
        QCOMPARE(harness.notifier.noticeTexts(), QStringList{kFailure});

        // ...and one that gets nothing keeps it, while its notice now shows:
        // once, not at each of its two tries.
        harness.server().setResponse(kInfoPath, ScriptedResponse::silence(2000));
        QTRY_VERIFY(!window->refresh()->isRunning());
        window->refresh()->run();
        QTRY_COMPARE(harness.notifier.noticeTexts(),
                     QStringList({kFailure, SlowNetworkNotice::text()}));
        QTest::qWait(700); // the second try has ended by now
        QCOMPARE(harness.notifier.noticeTexts(),
                 QStringList({kFailure, SlowNetworkNotice::text()}));
        QCOMPARE(window->planUrl(), QStringLiteral("kept"));
        QCOMPARE(window->labels()[WindowLabel::Status]->text(), kFailure);
    }
};

MAROVI_TEST_MAIN(RecoveryTest)
#include "tst_recovery.moc"
