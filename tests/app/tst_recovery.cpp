// The window recovers by itself from a service that was away at start-up,
// a time source that did not answer, and a page whose renderer died; and
// the export never keeps numbers the page did not just give.
#include "account/accounttools.h"
#include "export/exporttext.h"
#include "export/exporttextbox.h"
#include "page/mainweb.h"
#include "serviceinfo/serviceinfo.h"
#include "support/httpserver.h"
#include "support/testmain.h"
#include "support/windowharness.h"
#include "tray/slownetworknotice.h"
#include "ui/tipslabel.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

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

} // namespace

class RecoveryTest : public QObject
{
    Q_OBJECT

private:
    // The service information names the plan page on the same server.
    static void servePlan(test::WindowHarness &harness)
    {
        const QJsonObject info{{QStringLiteral("shop_url"), harness.server().url("/plan")},
                               {QStringLiteral("annouce"), QStringLiteral("公告")}};
        harness.server().setResponse(
            kInfoPath, ScriptedResponse::text(QJsonDocument(info).toJson(QJsonDocument::Compact)));
        harness.server().setResponse("/plan", ScriptedResponse::text(kPlanPage, 200, "text/html"));
    }

private slots:
    void serviceAwayAtStartUpComesBack()
    {
        test::WindowHarness harness;
        harness.windowOptions.startupDelay = 100ms;
        harness.windowOptions.firstServiceRetry = 200ms;
        harness.windowOptions.clock.firstBackoff = 200ms;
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
        QVERIFY(window->labels()[0]->isVisible());
        QCOMPARE(window->labels()[0]->text(), failure);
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
                                  shopPageUrl(harness.server().url("/plan"), {}, {}), 10000);
        QVERIFY(window->browser()->isVisible());
        QVERIFY(!window->labels()[0]->isVisible());
        QCOMPARE(window->labels()[4]->text(), QStringLiteral("公告"));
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
        harness.windowOptions.clock.firstBackoff = 100ms;
        harness.windowOptions.clock.requestLimit = 200ms;
        harness.server().setResponse("/time", ScriptedResponse::silence(5000));
        auto window = harness.startWindow();
        QTRY_VERIFY(window->clock()->setRetryPause().count() > 0);
        QVERIFY(!window->clock()->now());

        harness.server().setResponse("/time", ScriptedResponse::text("").withHeader(
                                                  "Date", "Sun, 06 Dec 2026 07:51:46 GMT"));
        QTRY_VERIFY_WITH_TIMEOUT(window->clock()->now().has_value(), 10000);
        QCOMPARE(window->clock()->setRetryPause(), 0ms);
        QVERIFY(window->clock()->refreshDeadline().has_value());
    }
};

MAROVI_TEST_MAIN(RecoveryTest)
#include "tst_recovery.moc"
