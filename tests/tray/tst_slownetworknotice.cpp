// The slow-network notice: which results call for it, and that the
// program's own requests bring it once per outage while the user's bring it
// each time.

#include "support/fakenotifier.h"
#include "support/testmain.h"
#include "tray/slownetworknotice.h"

using namespace marovi;
using marovi::test::FakeNotifier;
using Method = HttpRequest::Method;
using Origin = SlowNetworkNotice::Origin;

namespace {

HttpResult result(HttpOutcome outcome, int status = 0, const QString &body = QString())
{
    HttpResult r;
    r.outcome = outcome;
    r.status = status;
    r.body = body;
    return r;
}

HttpResult answered(int status = 200, const QString &body = QStringLiteral("{}"))
{
    return result(HttpOutcome::Complete, status, body);
}

const HttpResult kRefused = result(HttpOutcome::Failed);
const HttpResult kSilent = result(HttpOutcome::TimedOut);
const HttpResult kMalformed = result(HttpOutcome::NotSent);

} // namespace

class TestSlowNetworkNotice : public QObject
{
    Q_OBJECT
private slots:
    void text()
    {
        const QByteArray expected = "检测到你的网速有点慢，请尝试解决方法：\r\n"
                                    "1、换一个更优质的网络环境使用本软件\r\n"
                                    "2、尝试重启家里的路由器或重新拨号上网";
        QCOMPARE(SlowNetworkNotice::text().toUtf8(), expected);
        QCOMPARE(SlowNetworkNotice::text().count(QLatin1Char('\n')), 2);
    }

    void calledFor_data()
    {
        QTest::addColumn<bool>("post");
        QTest::addColumn<HttpResult>("result");
        QTest::addColumn<bool>("calledFor");

        QTest::newRow("GET 200 with body") << false << answered(200, "plan") << false;
        QTest::newRow("GET 200 empty") << false << answered(200, "") << false;
        QTest::newRow("GET 404 with body") << false << answered(404, "missing") << true;
        QTest::newRow("GET 204") << false << answered(204, "") << true;
        QTest::newRow("GET failed") << false << kRefused << true;
        QTest::newRow("GET timed out") << false << kSilent << true;
        QTest::newRow("GET malformed") << false << kMalformed << false;
        QTest::newRow("POST 200 with body") << true << answered(200, "{}") << false;
        QTest::newRow("POST 200 empty") << true << answered(200, "") << true;
        QTest::newRow("POST 500 with body") << true << answered(500, "oops") << false;
        QTest::newRow("POST 500 empty") << true << answered(500, "") << true;
        QTest::newRow("POST failed") << true << kRefused << true;
        QTest::newRow("POST timed out") << true << kSilent << true;
        QTest::newRow("POST malformed") << true << kMalformed << false;
    }

    void calledFor()
    {
        QFETCH(bool, post);
        QFETCH(HttpResult, result);
        QFETCH(bool, calledFor);
        QCOMPARE(SlowNetworkNotice::isCalledFor(post ? Method::Post : Method::Get, result),
                 calledFor);
    }

    // The service away at start-up: its first tries fail before the icon is
    // up, the retries go on after; the user sees one notice for the outage.
    // Once the service has answered, the next outage has its own.
    void oncePerOutage()
    {
        FakeNotifier tray;
        SlowNetworkNotice notice(&tray);
        const auto tryService = [&](const HttpResult &r) {
            notice.requestEnded(Method::Post, r, Origin::Program);
        };

        tryService(kRefused); // before the icon: goes nowhere, not counted as told
        tryService(kRefused);
        QCOMPARE(tray.noticeTexts(), QStringList());
        tray.showIcon(test::someIcon(), QStringLiteral("Marovi"));
        for (int retry = 0; retry < 4; ++retry) {
            tryService(kRefused);
            tryService(kSilent);
        }
        QCOMPARE(tray.noticeTexts(), QStringList{SlowNetworkNotice::text()});

        // A malformed request says nothing about the network either way.
        tryService(kMalformed);
        tryService(kRefused);
        QCOMPARE(tray.noticeTexts().size(), 1);

        tryService(answered()); // the outage is over
        QCOMPARE(tray.noticeTexts().size(), 1);
        tryService(answered(200, "")); // a new one begins
        tryService(kSilent);
        QCOMPARE(tray.noticeTexts(), QStringList(2, SlowNetworkNotice::text()));
    }

    // A login or sign-up the user asked for is told each time, within an
    // outage too; its success ends the outage.
    void userRequestsToldEachTime()
    {
        FakeNotifier tray;
        tray.showIcon(test::someIcon(), QStringLiteral("Marovi"));
        SlowNetworkNotice notice(&tray);

        notice.requestEnded(Method::Post, kRefused, Origin::Program);
        notice.requestEnded(Method::Get, kRefused, Origin::User);
        notice.requestEnded(Method::Get, answered(404, "x"), Origin::User);
        notice.requestEnded(Method::Post, kRefused, Origin::Program);
        QCOMPARE(tray.noticeTexts().size(), 3);

        notice.requestEnded(Method::Get, answered(200, "ok"), Origin::User);
        notice.requestEnded(Method::Post, kRefused, Origin::Program);
        QCOMPARE(tray.noticeTexts().size(), 4);
    }
};

MAROVI_TEST_MAIN(TestSlowNetworkNotice)
#include "tst_slownetworknotice.moc"
