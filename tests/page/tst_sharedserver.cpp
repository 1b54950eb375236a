// The embedded browser and the client's own requests share the process: a
// request of the client that is cut off (headers without end) ends its own
// connection only. A page that loads from the same server meanwhile loads
// whole.
#include "net/httpexchange.h"
#include "page/mainweb.h"
#include "support/rawhttpserver.h"
#include "support/testmain.h"

#include <QSignalSpy>

using namespace marovi;
using test::RawHttpServer;
using test::RawReply;

class SharedServerTest : public QObject
{
    Q_OBJECT

private slots:
    void pageLoadSurvivesAFloodedClockRequest()
    {
        const QByteArray text = QByteArray("plan ").repeated(4000) + "end";
        const QByteArray page = "<!doctype html><html><body>" + text + "</body></html>";
        RawHttpServer server;
        QVERIFY(server.isListening());
        // The page comes slowly, in twenty pieces over two seconds: its
        // connection is open, with bytes coming in, while the flood is cut off.
        RawReply slowPage{"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                              QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n" +
                              page,
                          RawReply::Then::Close, 20, 100};
        server.setReply("/plan", slowPage);
        server.setReply("/clock", {"HTTP/1.1 200 OK\r\n", RawReply::Then::Flood});

        MainWeb view;
        QSignalSpy loaded(view.page(), &QWebEnginePage::loadFinished);
        view.navigate(server.url(QStringLiteral("/plan")));
        QTRY_VERIFY(server.requests().size() >= 1);
        QTest::qWait(300); // the page is on its way

        // The clock's request, on the same server.
        HttpClient http;
        HttpRequest request = HttpRequest::get(server.url(QStringLiteral("/clock")));
        request.headersOnly = true;
        request.headers = {
            {"If-Modified-Since", "0"}, {"Cache-Control", "no-cache"}, {"Connection", "close"}};
        QSignalSpy clock(http.start(request), &HttpExchange::finished);
        QVERIFY(clock.wait(5000));
        QCOMPARE(clock.constFirst().constFirst().value<HttpResult>().outcome, HttpOutcome::Failed);
        // The server's thread counts what it sent once its send returns.
        QTRY_VERIFY_WITH_TIMEOUT(server.floodedBytes() > 0, 1000);
        QCOMPARE(loaded.count(), 0); // the page was still loading

        QVERIFY(loaded.wait(10000));
        QVERIFY(loaded.constFirst().constFirst().toBool());
        QString shown;
        view.page()->toPlainText([&shown](const QString &plain) { shown = plain; });
        QTRY_VERIFY(!shown.isEmpty());
        QCOMPARE(shown.trimmed(), QString::fromLatin1(text));
    }
};

MAROVI_TEST_MAIN(SharedServerTest)
#include "tst_sharedserver.moc"
