// The plan page comes back by itself after its renderer ends or its load
// fails for a network fault, with pauses that grow while the faults go on.
#include "page/mainweb.h"
#include "page/pagerecovery.h"
#include "support/httpserver.h"
#include "support/testmain.h"

#include <QSignalSpy>
#include <QWebEngineLoadingInfo>

#include <algorithm>
#include <csignal>

using namespace marovi;
using namespace std::chrono_literals;
using test::ScriptedHttpServer;
using test::ScriptedResponse;

namespace {
const QByteArray kPage = "<!doctype html><html><body>plan</body></html>";

// Requests for path (the browser asks for other things too, a site icon).
int requestsFor(const ScriptedHttpServer &server, const QByteArray &path)
{
    const QList<test::RecordedRequest> requests = server.requests();
    return int(std::count_if(requests.begin(), requests.end(),
                             [&path](const test::RecordedRequest &r) { return r.path == path; }));
}
constexpr ReloadPauses kPauses{100ms, 400ms};
} // namespace

class PageRecoveryTest : public QObject
{
    Q_OBJECT

private:
    // Waits for the next load of the view to end; true when it succeeded.
    static bool nextLoad(MainWeb &view, int waitMs = 10000)
    {
        QSignalSpy loaded(view.page(), &QWebEnginePage::loadFinished);
        return loaded.wait(waitMs) && loaded.last().first().toBool();
    }

private slots:
    void failedLoadsAreRetriedWithGrowingPauses()
    {
        ScriptedHttpServer server;
        server.setResponse("/plan", ScriptedResponse::text(kPage, 200, "text/html"));
        server.setRefusing(true);
        MainWeb view;
        PageRecovery recovery(&view, kPauses);
        view.navigate(server.url(QStringLiteral("/plan")));

        // Each refused load plans the next one, after twice the pause, up
        // to the longest.
        QList<std::chrono::milliseconds> pauses;
        while (pauses.size() < 4) {
            QVERIFY(!nextLoad(view));
            QTRY_VERIFY(recovery.plannedPause().count() > 0);
            pauses.append(recovery.plannedPause());
        }
        QCOMPARE(pauses, (QList<std::chrono::milliseconds>{100ms, 200ms, 400ms, 400ms}));

        server.setRefusing(false);
        QVERIFY(nextLoad(view));
        QCOMPARE(recovery.plannedPause(), 0ms);
        QCOMPARE(view.navigatedUrl(), server.url(QStringLiteral("/plan")));

        // Up for longer than the longest pause: the next fault starts again
        // from the first.
        QTest::qWait(int(kPauses.longest.count()) + 200);
        server.setRefusing(true);
        view.navigate(server.url(QStringLiteral("/plan")));
        QVERIFY(!nextLoad(view));
        QTRY_COMPARE(recovery.plannedPause(), 100ms);
    }

    void anHttpStatusIsNotRetried()
    {
        ScriptedHttpServer server;
        server.setResponse("/gone", ScriptedResponse::text("gone", 404));
        MainWeb view;
        PageRecovery recovery(&view, kPauses);
        view.navigate(server.url(QStringLiteral("/gone")));
        nextLoad(view);
        QTest::qWait(300);
        QCOMPARE(recovery.plannedPause(), 0ms);
        QCOMPARE(requestsFor(server, "/gone"), 1);
    }

    void aDeadRendererIsReportedAndThePageReloaded()
    {
        ScriptedHttpServer server;
        server.setResponse("/plan", ScriptedResponse::text(kPage, 200, "text/html"));
        MainWeb view;
        PageRecovery recovery(&view, kPauses);
        QSignalSpy lost(&recovery, &PageRecovery::pageLost);
        view.navigate(server.url(QStringLiteral("/plan")));
        QVERIFY(nextLoad(view));
        QTRY_VERIFY(view.page()->renderProcessPid() > 0);
        const qint64 pid = view.page()->renderProcessPid();

        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        QTRY_COMPARE(lost.count(), 1);
        QCOMPARE(recovery.plannedPause(), 100ms);
        QVERIFY(nextLoad(view));
        QCOMPARE(requestsFor(server, "/plan"), 2);
        QTRY_VERIFY(view.page()->renderProcessPid() > 0);
        QVERIFY(view.page()->renderProcessPid() != pid);
    }

    void nothingToReloadBeforeAPageWasOpened()
    {
        MainWeb view;
        PageRecovery recovery(&view, kPauses);
        QSignalSpy loaded(view.page(), &QWebEnginePage::loadFinished);
        view.setHtml(QStringLiteral("<p>local</p>"));
        QVERIFY(loaded.wait(10000));
        emit view.page()->renderProcessTerminated(QWebEnginePage::CrashedTerminationStatus, 1);
        QCOMPARE(recovery.plannedPause(), 0ms);
    }
};

MAROVI_TEST_MAIN(PageRecoveryTest)
#include "tst_pagerecovery.moc"
