// HTTP exchanges against scripted servers on 127.0.0.1: the outcome of every
// kind of reply for GET and POST, the request bytes on the wire, charsets,
// the URL as the server receives it, redirects, broken-off and oversized
// bodies, the header bound at the byte, a connection closed before the reply,
// exchanges running side by side, the headers-only request, aborting and
// tearing down mid-flight, headers that never end, and the report itself.
// Rows that run to the wait limit use a short limit; rows that must end early
// use a long one, so that a wrongful wait shows as a failure rather than as a
// slow pass.

#include "net/httpexchange.h"
#include "support/httpserver.h"
#include "support/rawhttpserver.h"
#include "text/codepage.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <memory>

#include <sys/resource.h>

using namespace std::chrono_literals;
using marovi::HttpClient;
using marovi::HttpExchange;
using marovi::HttpOutcome;
using marovi::HttpRequest;
using marovi::HttpResult;
using marovi::kMaxReplyBodyBytes;
using marovi::kMaxReplyHeaderBytes;
using marovi::kResponseWaitLimit;
using marovi::test::RawHttpServer;
using marovi::test::RawReply;
using marovi::test::RecordedRequest;
using marovi::test::ScriptedHttpServer;
using marovi::test::ScriptedResponse;

// Registers ScriptedResponse with the meta-type system, which QTest::addColumn<ScriptedResponse>
// and QFETCH need so that data rows can carry a whole scripted reply.
Q_DECLARE_METATYPE(ScriptedResponse)

namespace {

// At 120 ms an AtLimit row costs little, yet timedCall still accepts its report anywhere from 120
// to 1620 ms; silent() outlasts this limit by 1000 ms.
constexpr std::chrono::milliseconds kShortLimit = 120ms; // rows that run to the limit
// Early rows must report before half this limit, 2500 ms. An exchange that wrongly waits for its
// limit runs to 5000 ms and fails that check instead of passing slowly.
constexpr std::chrono::milliseconds kLongLimit = 5000ms; // rows that must end early

// The windows timedCall enforces: AtOnce under 500 ms whatever the limit, Early under half the
// limit, AtLimit from the limit up to 1500 ms past it. Rows store the value in an int column.
enum Timing { AtOnce, Early, AtLimit };
// Stored as int in data columns and turned into a request by requestAs.
enum Verb { Get, Post };
// Int copies of the outcomes, so data rows can keep them in an int column and compare them with
// int(reply.outcome).
constexpr int kNotSent = int(HttpOutcome::NotSent);
constexpr int kComplete = int(HttpOutcome::Complete);
constexpr int kFailed = int(HttpOutcome::Failed);
constexpr int kTimedOut = int(HttpOutcome::TimedOut);

// A Get is built from the URL alone, so any body passed with it never goes out; only Post rows
// send "a=1" or "b".
HttpRequest requestAs(int verb, const QString &url, const QString &body = QString())
{
    return verb == Post ? HttpRequest::post(url, body) : HttpRequest::get(url);
}

// CPU time used by the whole process so far, in milliseconds.
qint64 processCpuMs()
{
    // Adds user and system time, summing the seconds first and then the microseconds, so
    // sub-second parts are not each rounded away. For example, 1 s + 600000 us of user time and 0
    // s + 500000 us of system time give 1000 + 1100000/1000 = 2100 ms.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// The server stays quiet for 1120 ms, so an AtLimit exchange reaches its 120 ms limit while
// nothing has been said, and the quiet ends long before the next row starts.
ScriptedResponse silent()
{
    return ScriptedResponse::silence(int(kShortLimit.count()) + 1000);
}

// What one exchange reported, and when (ms after `clock` started).
struct Report {
    // The number of finished signals seen. Each caller requires exactly 1, so a second report
    // shows up as 2.
    int count = 0;
    HttpResult result;
    // Stays -1 until the report comes; after that it holds the clock's elapsed time at the moment
    // of the report.
    qint64 ms = -1;
};

// Connects the exchange's report to `report`, within `context`.
void record(HttpExchange *exchange, QObject *context, Report &report, const QElapsedTimer &clock)
{
    // The lambda holds report and clock by reference, so both must outlive context. Destroying
    // context cuts the connection, which is how timedCall's local receiver stops recording before
    // its Report leaves scope.
    QObject::connect(exchange, &HttpExchange::finished, context,
                     [&report, &clock](const HttpResult &result) {
                         ++report.count;
                         report.result = result;
                         report.ms = clock.elapsed();
                     });
}

// A server that answers every connection with a status line and then header
// lines without end, as fast as the connection takes them, until the client
// goes away.
class HeaderFlood : public QObject
{
public:
    // Listens on a free localhost port. Each connection is counted twice, in the running total and
    // in the open count, and receives a status line followed by header lines that never end.
    HeaderFlood()
    {
        m_server.listen(QHostAddress::LocalHost);
        // One newConnection signal may stand for several waiting connections, so the loop takes
        // every pending one.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++m_connections;
                ++m_open;
                // Each time the client takes bytes, feed tops the queue up again, so the flood
                // keeps pace with the reader. The socket is the context, so the connection dies
                // with it.
                connect(socket, &QTcpSocket::bytesWritten, socket,
                        [this, socket] { feed(socket); });
                // m_open falls back only when the client side goes away, which is what headerFlood
                // waits for; deleteLater keeps the socket alive until its own signal handling is
                // over.
                connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    --m_open;
                    socket->deleteLater();
                });
                // A valid status line first, so the client takes what follows as a response head
                // and keeps reading header lines.
                socket->write("HTTP/1.1 200 OK\r\n");
                feed(socket);
            }
        });
    }

    bool isListening() const { return m_server.isListening(); }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    int connections() const { return m_connections; }
    int openConnections() const { return m_open; }

private:
    // Each block is 4096 lines of 69 bytes ("X-Flood: " is 9, the value 58, CR LF 2), so 282,624
    // bytes. One block alone is already more than four times the 64 KiB header bound.
    void feed(QTcpSocket *socket)
    {
        static const QByteArray lines =
            QByteArray("X-Flood: 0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijkl\r\n")
                .repeated(4096);
        // Writes whole blocks while less than four are queued, so the queue stays under five
        // blocks and memory stays bounded however slowly the client reads. Writing stops once the
        // socket leaves the connected state.
        while (socket->state() == QAbstractSocket::ConnectedState &&
               socket->bytesToWrite() < 4 * lines.size())
            socket->write(lines);
    }

    QTcpServer m_server;
    // Never decreases, so a second connection (a retry of the same request) shows as 2.
    int m_connections = 0;
    // Connections not yet disconnected, decremented in the disconnected handler.
    int m_open = 0;
};

} // namespace

// Every test shares one client and the two scripted servers. init resets both servers and the
// report count before each row, so rows depend only on what they script themselves.
class TestHttpExchange : public QObject
{
    Q_OBJECT

public:
    // Only secure is given the Https scheme; initTestCase makes the client accept its certificate.
    TestHttpExchange() : secure(ScriptedHttpServer::Scheme::Https) {}

private slots:
    void initTestCase();
    void init();

    void realLimitIs9999();
    void failureIsReportedAsAFact();
    void outcomes_data();
    void outcomes();
    void closedBeforeReply_data();
    void closedBeforeReply();
    void requestAsSent();
    void charsets_data();
    void charsets();
    void urlOnTheWire_data();
    void urlOnTheWire();
    void redirects_data();
    void redirects();
    void failedTransfers_data();
    void failedTransfers();
    void headerBound_data();
    void headerBound();
    void bodyBound_data();
    void bodyBound();
    void concurrentExchanges_data();
    void concurrentExchanges();
    void waitDispatchesEventsWithoutSpinning();
    void lateReplyIsIgnored();
    void headersOnly_data();
    void headersOnly();
    void headerFlood_data();
    void headerFlood();
    void neverReportsFromInsideStart_data();
    void neverReportsFromInsideStart();
    void abortReportsNothing_data();
    void abortReportsNothing();
    void teardownMidFlight_data();
    void teardownMidFlight();

private:
    // Runs one exchange with the limit of `timing` and checks its time and
    // its single report against it.
    HttpResult timedCall(HttpRequest request, Timing timing);
    // Shorthand for the call above, with the request built by requestAs; body only goes out for
    // Post.
    HttpResult timedCall(int verb, const QString &url, const QString &body, Timing timing)
    {
        return timedCall(requestAs(verb, url, body), timing);
    }
    // "server" (plain.url(path)), "refused" or a literal URL.
    QString target(const QString &url, const QString &path) const;

    ScriptedHttpServer plain;
    ScriptedHttpServer secure;
    QString refusedUrl;  // nothing listens there
    QTcpServer resetter; // takes each connection and resets it at once
    // Shared by all tests and kept trusting the scripted certificate from initTestCase. Tests that
    // delete a client make their own.
    HttpClient client;
    // Counted through a connection whose context is this object, so it keeps counting after
    // timedCall returns. lateReplyIsIgnored relies on that to catch a report that comes later.
    int reports = 0; // reports of the exchanges that timedCall started
};

// Runs once before all tests: checks that the servers listen, and sets up the refused URL and the
// resetting server the rows point at.
void TestHttpExchange::initTestCase()
{
    QVERIFY(plain.isListening());
    QVERIFY(secure.isListening());
    // Without this the client could not accept the secure server's certificate, and every https
    // row would fail before any reply.
    client.setExtraAuthorities(ScriptedHttpServer::certificatePem());

    // Listening and then closing at once leaves a port that nothing in this process listens on, so
    // connecting to refusedUrl is refused straight away.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    refusedUrl = QStringLiteral("http://127.0.0.1:%1/refused").arg(probe.serverPort());
    probe.close();

    // The target for the "reset" token: each accepted connection is torn down before any byte of a
    // reply.
    QVERIFY(resetter.listen(QHostAddress::LocalHost));
    connect(&resetter, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = resetter.nextPendingConnection()) {
            // abort() drops the connection with no graceful close, so the client sees a reset with
            // no reply, as the "reset before any reply" rows expect.
            socket->abort();
            socket->deleteLater();
        }
    });
}

// Runs before every row, so scripted responses and recorded requests from one row do not leak into
// the next, and reports starts again at 0.
void TestHttpExchange::init()
{
    plain.reset();
    secure.reset();
    reports = 0;
}

// Maps a row's url token to a real URL: "reset" to the resetter, "server" to plain.url(path),
// "refused" to refusedUrl. Anything else, malformed text included, is used as it stands. For
// example, target("server", "/x") gives plain.url("/x").
QString TestHttpExchange::target(const QString &url, const QString &path) const
{
    if (url == QLatin1String("reset"))
        return QStringLiteral("http://127.0.0.1:%1/reset").arg(resetter.serverPort());
    return url == QLatin1String("server")    ? plain.url(path)
           : url == QLatin1String("refused") ? refusedUrl
                                             : url;
}

// Starts the exchange, records its report against a clock started just before, waits at most limit
// + 3000 ms, then checks the report count, the agreement of result() and isFinished(), and the
// timing window.
HttpResult TestHttpExchange::timedCall(HttpRequest request, Timing timing)
{
    // AtOnce and Early both run under the long limit; only AtLimit uses the short one, so a
    // wrongful wait in a fast row shows as a long delay.
    request.limit = timing == AtLimit ? kShortLimit : kLongLimit;
    const qint64 limit = request.limit.count();
    QElapsedTimer clock;
    clock.start();
    // The connections are made after start() returns. neverReportsFromInsideStart proves that
    // start never reports on the spot, so nothing is missed.
    HttpExchange *exchange = client.start(request);
    Report report;
    // Destroyed when this call returns, which cuts the recording and consistency connections
    // before report and consistent go out of scope.
    QObject receiver; // ends the recording with this call
    record(exchange, &receiver, report, clock);
    // Context is this, so this count outlives the call and later reports of the same exchange
    // still add up in reports.
    connect(exchange, &HttpExchange::finished, this, [this] { ++reports; });
    bool consistent = false;
    // Checks at the moment of the signal that the exchange already calls itself finished and that
    // its result() carries the same body and status as the reported one.
    connect(exchange, &HttpExchange::finished, &receiver, [&](const HttpResult &result) {
        consistent = exchange->isFinished() && exchange->result().body == result.body &&
                     exchange->result().status == result.status;
    });
    // The spy only ends the wait. The checks below use report, which also counts a second signal
    // if one comes inside the same wait.
    QSignalSpy spy(exchange, &HttpExchange::finished);
    // The return value is not needed: a missing report shows as report.count 0 below. For an
    // AtLimit row the wait ends after at most 120 + 3000 = 3120 ms.
    spy.wait(int(limit) + 3000);

    const qint64 ms = report.ms;
    // A helper that returns a value cannot use QVERIFY, so qFail records the failure with this
    // file and line. The result is still returned for the caller's checks.
    if (report.count != 1)
        QTest::qFail(qPrintable(QStringLiteral("%1 reports, expected one").arg(report.count)),
                     __FILE__, __LINE__);
    if (!consistent)
        QTest::qFail("result() and isFinished() disagree with the report", __FILE__, __LINE__);
    // With the long limit an Early row must report before 2500 ms; with the short limit an AtLimit
    // row must report between 120 and 1620 ms.
    switch (timing) {
    case AtOnce:
        // A fixed 500 ms whatever the limit, for outcomes that need no network wait: refused,
        // reset, or a malformed URL.
        if (ms >= 500)
            QTest::qFail(qPrintable(QStringLiteral("took %1 ms, expected at once").arg(ms)),
                         __FILE__, __LINE__);
        break;
    case Early:
        if (ms >= limit / 2)
            QTest::qFail(qPrintable(QStringLiteral("took %1 ms, expected early").arg(ms)), __FILE__,
                         __LINE__);
        break;
    case AtLimit:
        if (ms < limit || ms > limit + 1500)
            QTest::qFail(
                qPrintable(
                    QStringLiteral("took %1 ms, expected the %2 ms limit").arg(ms).arg(limit)),
                __FILE__, __LINE__);
        break;
    }
    return report.result;
}

// The default limit is 9999 ms everywhere: the constant, a default-built request, and both factory
// functions. The factories also keep method, URL and body as given.
void TestHttpExchange::realLimitIs9999()
{
    QCOMPARE(kResponseWaitLimit, 9999ms);
    QCOMPARE(HttpRequest().limit, 9999ms);
    const HttpRequest get = HttpRequest::get(QStringLiteral("http://a/"));
    QCOMPARE(get.limit, 9999ms);
    QCOMPARE(get.method, HttpRequest::Method::Get);
    QCOMPARE(get.url, QStringLiteral("http://a/"));
    QVERIFY(!get.headersOnly);
    const HttpRequest post = HttpRequest::post(QStringLiteral("http://b/"), QStringLiteral("x=1"));
    QCOMPARE(post.limit, 9999ms);
    QCOMPARE(post.method, HttpRequest::Method::Post);
    QCOMPARE(post.url, QStringLiteral("http://b/"));
    QCOMPARE(post.body, QStringLiteral("x=1"));

    // An exchange with the default limit waits for a silent server well
    // past a short limit.
    plain.setDefaultResponse(ScriptedResponse::silence(2000));
    // Started with the default limit against a server that stays quiet for 2000 ms. If the spy
    // does not fire within 500 ms, the exchange is not running under some short limit.
    HttpExchange *exchange = client.start(HttpRequest::get(plain.url("/x")));
    QSignalSpy spy(exchange, &HttpExchange::finished);
    QVERIFY(!spy.wait(500));
    // Ends the exchange without a report, so it cannot report while later tests run on the shared
    // client.
    exchange->abort();
}

void TestHttpExchange::failureIsReportedAsAFact()
{
    // An error status is a whole reply: its status and body, in one report.
    // What the user is told of it is not the exchange's business.
    plain.setDefaultResponse(ScriptedResponse::text("gone", 404));
    // Early: a 404 arrives as soon as the server answers and is reported as Complete, not as a
    // failure.
    const HttpResult result = timedCall(Get, plain.url("/x"), {}, Early);
    QCOMPARE(result.outcome, HttpOutcome::Complete);
    QCOMPARE(result.status, 404);
    QCOMPARE(result.body, QStringLiteral("gone"));
    // Exactly one report, counted through the connection that outlives timedCall.
    QCOMPARE(reports, 1);
}

// Each row names the target, the scripted reply, the expected body, outcome and status, and the
// timing window the exchange must keep.
void TestHttpExchange::outcomes_data()
{
    QTest::addColumn<int>("verb");
    QTest::addColumn<QString>("url"); // "server", "refused", "reset" or a literal URL
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("timing");
    QTest::addColumn<int>("status"); // of a complete reply; 0: incomplete

    // A default reply for rows whose URL never leads to plain, where no scripted answer is needed.
    const ScriptedResponse none;
    const QString server = QStringLiteral("server");
    QTest::newRow("GET 200 with body") << int(Get) << server << ScriptedResponse::text("plan")
                                       << "plan" << kComplete << int(Early) << 200;
    QTest::newRow("GET 200 empty")
        << int(Get) << server << ScriptedResponse::text("") << "" << kComplete << int(Early) << 200;
    QTest::newRow("GET 404 with body")
        << int(Get) << server << ScriptedResponse::text("missing", 404) << "missing" << kComplete
        << int(Early) << 404;
    QTest::newRow("GET 500 empty") << int(Get) << server << ScriptedResponse::text("", 500) << ""
                                   << kComplete << int(Early) << 500;
    QTest::newRow("GET 204") << int(Get) << server << ScriptedResponse::text("", 204) << ""
                             << kComplete << int(Early) << 204;
    // The server says nothing, so the exchange times out at the short limit with no body and
    // status 0.
    QTest::newRow("GET no reply") << int(Get) << server << silent() << "" << kTimedOut
                                  << int(AtLimit) << 0;
    // Nothing listens, so the connection attempt fails at once, well before any limit.
    QTest::newRow("GET connection refused")
        << int(Get) << "refused" << none << "" << kFailed << int(AtOnce) << 0;
    QTest::newRow("GET reset before any reply")
        << int(Get) << "reset" << none << "" << kFailed << int(AtOnce) << 0;
    QTest::newRow("GET malformed: no URL")
        << int(Get) << "no url at all" << none << "" << kNotSent << int(AtOnce) << 0;
    QTest::newRow("GET malformed: empty")
        << int(Get) << "" << none << "" << kNotSent << int(AtOnce) << 0;
    QTest::newRow("GET malformed: bad port")
        << int(Get) << "http://127.0.0.1:99999/x" << none << "" << kNotSent << int(AtOnce) << 0;
    QTest::newRow("GET malformed: no host")
        << int(Get) << "http:///x" << none << "" << kNotSent << int(AtOnce) << 0;
    QTest::newRow("GET malformed: other scheme")
        << int(Get) << "ftp://127.0.0.1/x" << none << "" << kNotSent << int(AtOnce) << 0;
    QTest::newRow("POST 200 with body") << int(Post) << server << ScriptedResponse::text("{}")
                                        << "{}" << kComplete << int(Early) << 200;
    QTest::newRow("POST 200 empty") << int(Post) << server << ScriptedResponse::text("") << ""
                                    << kComplete << int(Early) << 200;
    QTest::newRow("POST 500 with body")
        << int(Post) << server << ScriptedResponse::text("oops", 500) << "oops" << kComplete
        << int(Early) << 500;
    QTest::newRow("POST 500 empty") << int(Post) << server << ScriptedResponse::text("", 500) << ""
                                    << kComplete << int(Early) << 500;
    QTest::newRow("POST no reply")
        << int(Post) << server << silent() << "" << kTimedOut << int(AtLimit) << 0;
    QTest::newRow("POST connection refused")
        << int(Post) << "refused" << none << "" << kFailed << int(AtOnce) << 0;
    QTest::newRow("POST reset before any reply")
        << int(Post) << "reset" << none << "" << kFailed << int(AtOnce) << 0;
    // "http//" lacks the colon after the scheme, so even a POST is not sent.
    QTest::newRow("POST malformed")
        << int(Post) << "http//127.0.0.1/x" << none << "" << kNotSent << int(AtOnce) << 0;
}

// Sends the row's request, then checks body, outcome, status and headerText, and that a request
// that went nowhere left plain untouched.
void TestHttpExchange::outcomes()
{
    QFETCH(int, verb);
    QFETCH(QString, url);
    QFETCH(ScriptedResponse, response);
    QFETCH(QString, result);
    QFETCH(int, outcome);
    QFETCH(int, timing);
    QFETCH(int, status);

    // The reply is set for "/case" while the request asks for "/case?x=1"; the server rows rely on
    // the server matching the path without its query.
    plain.setResponse("/case", response);
    // "a=1" only goes out on Post rows; requestAs drops it for Get.
    const HttpResult reply = timedCall(verb, target(url, QStringLiteral("/case?x=1")),
                                       QStringLiteral("a=1"), Timing(timing));
    QCOMPARE(reply.body, result);
    QCOMPARE(int(reply.outcome), outcome);
    // In these rows a reply counts as complete exactly when it carries a status, so complete() and
    // status > 0 must agree.
    QCOMPARE(reply.complete(), status > 0);
    QCOMPARE(reply.status, status);
    // A complete reply carries its headers, in the order received.
    if (status > 0)
        QVERIFY2(reply.headerText.contains("Content-Type: text/plain; charset=utf-8\r\n"),
                 qPrintable(reply.headerText));
    else
        QCOMPARE(reply.headerText, QString());
    // Refused, reset and malformed rows must not reach plain at all, so its request count stays at
    // 0.
    if (timing == AtOnce && url != QLatin1String("server"))
        QCOMPARE(plain.requestCount(), 0);
}

void TestHttpExchange::closedBeforeReply_data()
{
    QTest::addColumn<int>("verb");

    QTest::newRow("GET") << int(Get);
    QTest::newRow("POST") << int(Post);
}

// A server that closes the connection before any reply: the request failed,
// at once, and went out once. A second copy would reach the service as a
// second sign-up.
void TestHttpExchange::closedBeforeReply()
{
    QFETCH(int, verb);

    // The server records the request and then closes the connection without sending any byte of a
    // reply.
    RawHttpServer server; // closes every connection without a reply
    QVERIFY(server.isListening());
    const HttpResult result = timedCall(verb, server.url(QStringLiteral("/sign-up?user=a")),
                                        QStringLiteral("a=1"), AtOnce);
    QCOMPARE(result.outcome, HttpOutcome::Failed);
    QCOMPARE(result.status, 0);
    QCOMPARE(result.body, QString());
    // Gives a retry time to reach the server before the counts are read.
    QTest::qWait(300); // a second copy would be on its way by now
    QCOMPARE(server.requests().size(), 1);
    // One connection as well as one request: the client has not opened a second connection to send
    // the request again.
    QCOMPARE(server.connections(), 1);
    // The trailing space after the target shows that the request line carries exactly the path and
    // query as given.
    QVERIFY(server.requests().constFirst().startsWith(verb == Post ? "POST /sign-up?user=a "
                                                                   : "GET /sign-up?user=a "));
}

// The request goes out byte for byte as below: the client's own headers, in
// their order, and nothing of the library's (no Accept, Accept-Encoding,
// Accept-Language, Expect).
void TestHttpExchange::requestAsSent()
{
    RawHttpServer server;
    QVERIFY(server.isListening());
    // A complete reply of two bytes, given the same way for all three paths, so each exchange ends
    // Early with body "ok".
    const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    for (const QByteArray path : {"/form", "/page", "/clock"})
        server.setReply(path, RawReply{reply});
    const QByteArray host = "Host: 127.0.0.1:" + server.url({}).section(':', 2).toLatin1() + "\r\n";
    const QByteArray agent = "User-Agent: " + marovi::userAgent() + "\r\n";
    // The header value must start with this product prefix; the exact value comes from userAgent()
    // and is compared as it is.
    QVERIFY(marovi::userAgent().startsWith("Marovi/"));

    // A body that is already escaped, with '|', '(', ')' and a trailing space. The check below
    // expects it byte for byte, so the client must not escape it again.
    const QString form = QStringLiteral("?act=getinfo&pt=1&c=%C4%EA+x&v=v1.6|(20170508)|&b= ");
    QCOMPARE(timedCall(Post, server.url("/form"), form, Early).body, QStringLiteral("ok"));
    QCOMPARE(timedCall(Get, server.url("/page"), {}, Early).body, QStringLiteral("ok"));
    HttpRequest clock = HttpRequest::get(server.url("/clock"));
    clock.headersOnly = true;
    clock.headers = {
        {"If-Modified-Since", "0"}, {"Cache-Control", "no-cache"}, {"Connection", "close"}};
    // The headers-only request with the caller's three headers; only its status is needed here.
    QCOMPARE(timedCall(clock, Early).status, 200);

    const QList<QByteArray> requests = server.requests();
    QCOMPARE(requests.size(), 3);
    const QByteArray body = form.toUtf8();
    // Expected order for POST: request line, Host, User-Agent, Connection: close, then
    // Content-Type and a Content-Length equal to the body's byte count, then the body.
    QCOMPARE(requests[0], "POST /form HTTP/1.1\r\n" + host + agent +
                              "Connection: close\r\n"
                              "Content-Type: application/x-www-form-urlencoded\r\n"
                              "Content-Length: " +
                              QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QCOMPARE(requests[1], "GET /page HTTP/1.1\r\n" + host + agent + "Connection: close\r\n\r\n");
    // The caller's headers keep their order, and the caller's Connection: close stands once, in
    // the caller's place, with no second copy from the client.
    QCOMPARE(requests[2], "GET /clock HTTP/1.1\r\n" + host + agent +
                              "If-Modified-Since: 0\r\n"
                              "Cache-Control: no-cache\r\n"
                              "Connection: close\r\n\r\n");
}

// Each row gives the Content-Type to send, the body bytes, and the text the exchange must return
// after decoding.
void TestHttpExchange::charsets_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");

    // Chinese text with digits, commas, a space and '*', encoded per row as toAnsi bytes or as
    // UTF-8.
    const QString plan = QString::fromUtf8("今日计划：01,02 *03");
    QTest::newRow("GBK") << QByteArray("text/plain; charset=GBK") << marovi::toAnsi(plan) << plan;
    // The label says gb2312, yet the body is toAnsi bytes, and the row expects the text back
    // whole.
    QTest::newRow("gb2312 label on GBK text")
        << QByteArray("text/html;charset=gb2312") << marovi::toAnsi(QString::fromUtf8("镕計"))
        << QString::fromUtf8("镕計");
    // With the label GB18030, a four-byte sequence must come back as one character.
    QTest::newRow("GB18030 four-byte") << QByteArray("text/plain; charset=GB18030")
                                       << QByteArray("\x94\x39\xFC\x36") << QString::fromUtf8("😀");
    // The parameter name is matched regardless of case, and the quotes are taken off the value
    // before it is looked up.
    QTest::newRow("quoted, upper-case parameter")
        << QByteArray("text/plain; Charset=\"gbk\"") << marovi::toAnsi(plan) << plan;
    QTest::newRow("UTF-8 declared")
        << QByteArray("application/json; charset=utf-8") << plan.toUtf8() << plan;
    // This row and the next two fall back to UTF-8: no charset, no Content-Type at all, and a
    // charset that names nothing known.
    QTest::newRow("no charset: UTF-8") << QByteArray("text/plain") << plan.toUtf8() << plan;
    QTest::newRow("no Content-Type: UTF-8") << QByteArray() << plan.toUtf8() << plan;
    QTest::newRow("unknown charset: UTF-8")
        << QByteArray("text/plain; charset=x-nonsense") << plan.toUtf8() << plan;
    // A single-byte charset: each byte becomes one character.
    QTest::newRow("ISO-8859-1") << QByteArray("text/plain; charset=iso-8859-1")
                                << QByteArray("caf\xE9") << QString::fromUtf8("café");
    // Bytes that do not decode stand as replacement characters; the rest of
    // the text is kept.
    QTest::newRow("invalid UTF-8") << QByteArray("text/plain; charset=utf-8")
                                   << QByteArray("ok\xC3\x28|\xFF"
                                                 "1")
                                   << QString::fromUtf8("ok\uFFFD(|\uFFFD1");
    // The UTF-8 fallback also applies to bad bytes, which here give two replacement characters.
    QTest::newRow("invalid UTF-8, no charset")
        << QByteArray() << QByteArray("\xE4\xBB") << QString::fromUtf8("\uFFFD\uFFFD");
    // A lead byte with nothing after it is dropped.
    QTest::newRow("GBK cut in a character") << QByteArray("text/plain; charset=GBK")
                                            << QByteArray("ok|1\xBC") << QStringLiteral("ok|1");
    // A lead byte whose next byte cannot follow it gives one replacement character; the space and
    // "ok" after it are kept.
    QTest::newRow("GBK invalid trail byte")
        << QByteArray("text/plain; charset=GBK") << QByteArray("\x81\x20ok")
        << QString::fromUtf8("\uFFFD ok");
}

void TestHttpExchange::charsets()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);

    // For the "no Content-Type" row contentType is empty; the row expects the same UTF-8 fallback
    // as with a bare text/plain.
    plain.setResponse("/charset", ScriptedResponse::text(body, 200, contentType));
    const HttpResult result = timedCall(Get, plain.url("/charset"), {}, Early);
    QCOMPARE(result.body, text);
    // Decoding trouble never makes the reply incomplete: every row, the replacement-character rows
    // included, is complete.
    QVERIFY(result.complete());
}

// Each row gives the path and query as the caller writes them, the exact request-line target, and
// what the server gets after percent-decoding through fromAnsi.
void TestHttpExchange::urlOnTheWire_data()
{
    QTest::addColumn<int>("verb");
    QTest::addColumn<QString>("pathAndQuery"); // as the caller writes it
    QTest::addColumn<QByteArray>("target");    // as it goes on the request line
    QTest::addColumn<QString>("decoded");      // what the server decodes

    QTest::newRow("& and = as they are")
        << int(Get) << "/w?a=1&code=yy&dk=w" << QByteArray("/w?a=1&code=yy&dk=w")
        << "/w?a=1&code=yy&dk=w";
    // Escapes the caller already wrote go out untouched and are not escaped again.
    QTest::newRow("escapes written by the caller")
        << int(Get) << "/w?c=%C4%EA+M" << QByteArray("/w?c=%C4%EA+M")
        << QString::fromUtf8("/w?c=年+M");
    // Only a '%' that does not start a valid escape becomes %25: "50%" becomes "50%25", "%zz"
    // becomes "%25zz", and "%4" becomes "%254".
    QTest::newRow("stray percent") << int(Get) << "/w?p=50%&q=%zz%4"
                                   << QByteArray("/w?p=50%25&q=%25zz%254") << "/w?p=50%&q=%zz%4";
    // '#' is escaped, so it stays part of the query and is not taken as the start of a fragment.
    QTest::newRow("#") << int(Get) << "/w?a=x#y" << QByteArray("/w?a=x%23y") << "/w?a=x#y";
    QTest::newRow("blank") << int(Get) << "/w?u=a b" << QByteArray("/w?u=a%20b") << "/w?u=a b";
    // Non-ASCII text goes out as percent-escaped toAnsi bytes, not UTF-8, which is why the test
    // decodes the target through fromAnsi.
    QTest::newRow("Chinese value")
        << int(Get) << QString::fromUtf8("/w?u=张三") << QByteArray("/w?u=%D5%C5%C8%FD")
        << QString::fromUtf8("/w?u=张三");
    QTest::newRow("Chinese path") << int(Get) << QString::fromUtf8("/计划/x")
                                  << QByteArray("/%BC%C6%BB%AE/x") << QString::fromUtf8("/计划/x");
    // '|' is escaped as %7C; the parentheses around it stay as they are.
    QTest::newRow("| in the version")
        << int(Get)
        << "/w?ver=v1.6|(20170508)|&code=" << QByteArray("/w?ver=v1.6%7C(20170508)%7C&code=")
        << "/w?ver=v1.6|(20170508)|&code=";
    QTest::newRow("marks that cannot stand")
        << int(Get) << "/w?q=\"<>\\^`{}" << QByteArray("/w?q=%22%3C%3E%5C%5E%60%7B%7D")
        << "/w?q=\"<>\\^`{}";
    // A tab, CR and LF are escaped, so they cannot end or split the request line.
    QTest::newRow("control characters") << int(Get) << "/w?q=a\tb\r\n"
                                        << QByteArray("/w?q=a%09b%0D%0A") << "/w?q=a\tb\r\n";
    // Every '?' after the one that starts the query is escaped as %3F.
    QTest::newRow("? inside the query")
        << int(Get) << "/w?p=a?b&q=??" << QByteArray("/w?p=a%3Fb&q=%3F%3F") << "/w?p=a?b&q=??";
    QTest::newRow("marks that can stand")
        << int(Get) << "/w?q=(a)!$'*,;:@/-._~+=&" << QByteArray("/w?q=(a)!$'*,;:@/-._~+=&")
        << "/w?q=(a)!$'*,;:@/-._~+=&";
    // A path that begins with "//" stays a path and is not read as a host; both verbs keep it as
    // written.
    QTest::newRow("two leading slashes, GET") << int(Get) << "//spcenter/caieventhandle.php?act=1"
                                              << QByteArray("//spcenter/caieventhandle.php?act=1")
                                              << "//spcenter/caieventhandle.php?act=1";
    QTest::newRow("two leading slashes, POST")
        << int(Post) << "//spcenter/caieventhandle.php?act=getinfo&c=%C4%EA"
        << QByteArray("//spcenter/caieventhandle.php?act=getinfo&c=%C4%EA")
        << QString::fromUtf8("//spcenter/caieventhandle.php?act=getinfo&c=年");
    // "." and ".." segments are not resolved; they reach the server as written.
    QTest::newRow("dot segments as written")
        << int(Get) << "/a/./b/../c?x=1" << QByteArray("/a/./b/../c?x=1") << "/a/./b/../c?x=1";
}

// Sends one request with the row's path and query and compares the target the server recorded, raw
// and decoded.
void TestHttpExchange::urlOnTheWire()
{
    QFETCH(int, verb);
    QFETCH(QString, pathAndQuery);
    QFETCH(QByteArray, target);
    QFETCH(QString, decoded);

    plain.setDefaultResponse(ScriptedResponse::text("ok"));
    QCOMPARE(timedCall(verb, plain.url(pathAndQuery), QStringLiteral("b"), Early).body,
             QStringLiteral("ok"));
    QCOMPARE(plain.requestCount(), 1);
    const RecordedRequest request = plain.requests().constFirst();
    QCOMPARE(request.target, target);
    // decodedTarget gives bytes; fromAnsi turns them into text, matching how the client encoded
    // non-ASCII characters.
    QCOMPARE(marovi::fromAnsi(request.decodedTarget()), decoded);
}

// The rule under test: a redirect to the same or a stronger scheme is followed, one from https to
// http is refused, and a hop counts against the scheme of the hop before it, not the first
// request.
void TestHttpExchange::redirects_data()
{
    QTest::addColumn<bool>("fromSecure");
    QTest::addColumn<bool>("toSecure");
    QTest::addColumn<bool>("followed");
    QTest::addColumn<bool>("throughSecure"); // a first hop to https on the way

    QTest::newRow("http to http") << false << false << true << false;
    QTest::newRow("https to https") << true << true << true << false;
    QTest::newRow("http to https (safer)") << false << true << true << false;
    QTest::newRow("https to http (weaker): refused") << true << false << false << false;
    // The first hop, http to https, is allowed; the second, https back to http, is refused, though
    // the chain began on http.
    QTest::newRow("http to https to http: refused at the second hop")
        << false << false << false << true;
}

// Builds one or two redirect hops between plain and secure, then checks the body, the outcome, and
// whether the final server got a request for "/arrived".
void TestHttpExchange::redirects()
{
    QFETCH(bool, fromSecure);
    QFETCH(bool, toSecure);
    QFETCH(bool, followed);
    QFETCH(bool, throughSecure);

    // With both flags false, from and to are the same server; that is fine, since paths tell the
    // hops apart.
    ScriptedHttpServer &from = fromSecure ? secure : plain;
    ScriptedHttpServer &to = toSecure ? secure : plain;
    to.setResponse("/arrived", ScriptedResponse::text("arrived"));
    if (throughSecure) {
        // Two hops: from sends to secure's "/via", which sends on to to's "/arrived".
        secure.setResponse("/via", ScriptedResponse::redirect(to.url("/arrived").toUtf8()));
        from.setResponse("/hop", ScriptedResponse::redirect(secure.url("/via").toUtf8()));
    } else {
        from.setResponse("/hop", ScriptedResponse::redirect(to.url("/arrived").toUtf8()));
    }

    const HttpResult result = timedCall(Get, from.url("/hop"), {}, Early);
    QCOMPARE(result.body, followed ? QStringLiteral("arrived") : QString());
    // A refused redirect is a failure with an empty body, not the redirect response itself.
    QCOMPARE(result.outcome, followed ? HttpOutcome::Complete : HttpOutcome::Failed);
    const QList<RecordedRequest> arrived = to.requests();
    const bool reached = std::any_of(arrived.begin(), arrived.end(),
                                     [](const RecordedRequest &r) { return r.path == "/arrived"; });
    // A refused hop must not even send the request to the weaker server, so "/arrived" is missing
    // from its record.
    QCOMPARE(reached, followed);
}

// Transfers that break, overflow a bound, trickle or come compressed. A failed transfer keeps no
// partial body, so each failing row expects an empty one.
void TestHttpExchange::failedTransfers_data()
{
    QTest::addColumn<int>("verb");
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("timing");

    // A 20-byte body announced by Content-Length, with the connection dropped after 5 bytes, so
    // the body never arrives whole.
    ScriptedResponse broken = ScriptedResponse::text("0123456789abcdefghij");
    broken.dropAfterBytes = 5;
    ScriptedResponse broken404 = broken;
    // The same break with a 404 status: a known status does not make a broken body complete.
    broken404.status = 404;
    QTest::newRow("GET broken off, Content-Length")
        << int(Get) << broken << QByteArray() << kFailed << int(Early);
    QTest::newRow("GET 404 broken off")
        << int(Get) << broken404 << QByteArray() << kFailed << int(Early);
    QTest::newRow("POST broken off")
        << int(Post) << broken << QByteArray() << kFailed << int(Early);

    // A body of exactly kMaxReplyBodyBytes is still held in full.
    const QByteArray eightMiB(kMaxReplyBodyBytes, 'a');
    ScriptedResponse biggest = ScriptedResponse::text(eightMiB);
    // One byte over the bound must fail whether the size is announced by Content-Length or only
    // found while chunks arrive.
    ScriptedResponse tooBig = ScriptedResponse::text(eightMiB + 'b');
    ScriptedResponse tooBigChunked = tooBig;
    tooBigChunked.chunked = true;
    // Chunked bodies are sent in 1 MiB pieces, so the size is only known while the body comes in.
    tooBigChunked.trickleBytes = 1024 * 1024;
    QTest::newRow("GET 8 MiB: held") << int(Get) << biggest << eightMiB << kComplete << int(Early);
    QTest::newRow("GET over 8 MiB, Content-Length")
        << int(Get) << tooBig << QByteArray() << kFailed << int(Early);
    QTest::newRow("GET over 8 MiB, chunked")
        << int(Get) << tooBigChunked << QByteArray() << kFailed << int(Early);
    QTest::newRow("POST over 8 MiB")
        << int(Post) << tooBig << QByteArray() << kFailed << int(Early);
    ScriptedResponse nineMiB = ScriptedResponse::text(QByteArray(9 * 1024 * 1024, 'n'));
    nineMiB.chunked = true;
    nineMiB.trickleBytes = 1024 * 1024;
    // Nine 1 MiB pieces, 50 ms apart; the row must fail Early, before 2500 ms, as the 8 MiB bound
    // is passed, not after the whole body.
    nineMiB.trickleIntervalMs = 50;
    QTest::newRow("GET 9 MiB trickling")
        << int(Get) << nineMiB << QByteArray() << kFailed << int(Early);

    // Headers count with their names, ": " and CR LF; the server adds a few
    // short ones of its own.
    ScriptedResponse bigHeaders = ScriptedResponse::text("plan");
    // One header whose value leaves 1024 bytes of the bound for its name, the status line and the
    // server's own short headers.
    bigHeaders.withHeader("X-Big", QByteArray(kMaxReplyHeaderBytes - 1024, 'h'));
    ScriptedResponse tooBigHeaders = ScriptedResponse::text("plan");
    // The two values alone add up to the whole bound, so with names, ": " and CR LF the head is
    // over it.
    for (int i = 0; i < 2; ++i)
        tooBigHeaders.withHeader("X-Big", QByteArray(kMaxReplyHeaderBytes / 2, 'h'));
    QTest::newRow("GET headers under 64 KiB: held")
        << int(Get) << bigHeaders << QByteArray("plan") << kComplete << int(Early);
    QTest::newRow("GET headers over 64 KiB")
        << int(Get) << tooBigHeaders << QByteArray() << kFailed << int(Early);
    QTest::newRow("POST headers over 64 KiB")
        << int(Post) << tooBigHeaders << QByteArray() << kFailed << int(Early);

    ScriptedResponse trickle = ScriptedResponse::text("01,02,03,04,05,06");
    // 17 bytes in 3-byte pieces, 15 ms apart: six pieces, about 75 ms, well inside the Early
    // window.
    trickle.trickleBytes = 3;
    trickle.trickleIntervalMs = 15;
    ScriptedResponse trickleChunked = trickle;
    trickleChunked.chunked = true;
    ScriptedResponse slowTrickle = trickle;
    // 60 ms between pieces: six pieces need about 300 ms, past the 120 ms limit. The limit counts
    // from the start, so data still arriving does not push it back.
    slowTrickle.trickleIntervalMs = int(kShortLimit.count()) / 2;
    QTest::newRow("GET trickling body, complete in time")
        << int(Get) << trickle << QByteArray("01,02,03,04,05,06") << kComplete << int(Early);
    QTest::newRow("GET trickling chunks, complete in time")
        << int(Get) << trickleChunked << QByteArray("01,02,03,04,05,06") << kComplete << int(Early);
    // 30 bytes repeated 40 times: 1200 bytes that compress well.
    const QByteArray plan = QByteArray("01,02,03,04,05,06,07,08,09,10 ").repeated(40);
    // qCompress puts a 4-byte length before the zlib stream; dropping it leaves the zlib stream
    // that "deflate" stands for in HTTP.
    ScriptedResponse deflated = ScriptedResponse::text(qCompress(plan).mid(4)); // zlib stream
    deflated.withHeader("Content-Encoding", "deflate");
    QTest::newRow("GET compressed body: shorter than its text, complete")
        << int(Get) << deflated << plan << kComplete << int(Early);
    // A one-byte text whose compressed form is longer than the text; the reply must still come
    // back complete as "x".
    ScriptedResponse deflatedShort = ScriptedResponse::text(qCompress("x").mid(4));
    deflatedShort.withHeader("Content-Encoding", "deflate");
    QTest::newRow("GET compressed body: longer than its text, complete")
        << int(Get) << deflatedShort << QByteArray("x") << kComplete << int(Early);
    QTest::newRow("GET body still arriving at the limit")
        << int(Get) << slowTrickle << QByteArray() << kTimedOut << int(AtLimit);
}

// Runs the row against "/body" and compares body and outcome. For long bodies, only the two sizes
// are printed on failure.
void TestHttpExchange::failedTransfers()
{
    QFETCH(int, verb);
    QFETCH(ScriptedResponse, response);
    QFETCH(QByteArray, result);
    QFETCH(int, outcome);
    QFETCH(int, timing);

    plain.setResponse("/body", response);
    const HttpResult reply =
        timedCall(verb, plain.url("/body"), QStringLiteral("a=1"), Timing(timing));
    const QString text = reply.body;
    // Expected bodies are ASCII bytes, so reading them as Latin-1 gives the same text the exchange
    // decodes.
    QVERIFY2(
        text == QString::fromLatin1(result),
        qPrintable(
            QStringLiteral("got %1 characters, expected %2").arg(text.size()).arg(result.size())));
    QCOMPARE(int(reply.outcome), outcome);
}

// Each row sets the exact head size and whether the head ends. The pair of rows on either side of
// the bound tells "not yet over" from "over".
void TestHttpExchange::headerBound_data()
{
    QTest::addColumn<int>("headBytes"); // status line, header lines and, when whole, the blank line
    QTest::addColumn<bool>("whole");    // the head ends; otherwise the server holds the connection
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("timing");

    QTest::newRow("whole head of exactly 64 KiB: taken")
        << int(kMaxReplyHeaderBytes) << true << kComplete << int(Early);
    QTest::newRow("whole head one byte over 64 KiB: failed")
        << int(kMaxReplyHeaderBytes) + 1 << true << kFailed << int(Early);
    // Exactly at the bound and not yet ended: the client keeps waiting for the rest, so the row
    // runs to the short limit.
    QTest::newRow("64 KiB of an unended head: waits for the rest")
        << int(kMaxReplyHeaderBytes) << false << kTimedOut << int(AtLimit);
    // One byte past the bound with nothing after it: the client must fail at once rather than wait
    // for the limit.
    QTest::newRow("one byte more, then nothing: cut off at once")
        << int(kMaxReplyHeaderBytes) + 1 << false << kFailed << int(Early);
}

// The response head is counted byte by byte as it arrives (status line and
// header lines, CR LF included): the transfer ends the moment it passes
// 64 KiB, without waiting for more.
void TestHttpExchange::headerBound()
{
    QFETCH(int, headBytes);
    QFETCH(bool, whole);
    QFETCH(int, outcome);
    QFETCH(int, timing);

    // 36 bytes, the status line (17) and Content-Length (19), which also fit the 4-byte body the
    // whole rows send.
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n";
    const QByteArray end = whole ? QByteArray("\r\n") : QByteArray();
    // Lines of 100 bytes, as a server would send them, the last one longer.
    for (qsizetype left = headBytes - head.size() - end.size(); left > 0;) {
        const qsizetype line = left >= 200 ? 100 : left;
        head += "X-Fill: " + QByteArray(line - 10, 'h') + "\r\n";
        left -= line;
    }
    // Checks that the filler came out at exactly the size the row asked for, as the bound test
    // needs.
    QCOMPARE(head.size() + end.size(), qsizetype(headBytes));
    RawHttpServer server;
    QVERIFY(server.isListening());
    // A whole head is followed by the 4-byte body and a close; an unended head is held open, so
    // only the client's own bound or limit can end the exchange.
    server.setReply("/head", RawReply{head + end + (whole ? "body" : ""),
                                      whole ? RawReply::Then::Close : RawReply::Then::Hold});
    const HttpResult result = timedCall(Get, server.url("/head"), {}, Timing(timing));
    QCOMPARE(int(result.outcome), outcome);
    // Only a complete exchange has the body; a failed or timed-out one has none.
    QCOMPARE(result.body, outcome == kComplete ? QStringLiteral("body") : QString());
}

void TestHttpExchange::bodyBound_data()
{
    QTest::addColumn<int>("sent"); // body bytes sent before the server goes quiet
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("timing");

    // Exactly the bound while more is announced: the client waits, and the row runs to the limit.
    QTest::newRow("8 MiB of 9: waits for the rest")
        << int(kMaxReplyBodyBytes) << kTimedOut << int(AtLimit);
    QTest::newRow("one byte more: cut off at once")
        << int(kMaxReplyBodyBytes) + 1 << kFailed << int(Early);
}

// A chunked body of 9 MiB of which the server sends a part and then nothing:
// the body is counted as it arrives, and the transfer ends the moment it
// passes 8 MiB, not when (or whether) the rest comes.
void TestHttpExchange::bodyBound()
{
    QFETCH(int, sent);
    QFETCH(int, outcome);
    QFETCH(int, timing);

    const QByteArray head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // One chunk announcing 9 MiB in hex: 9 * 1024 * 1024 = 9437184, written "900000" and then CR
    // LF.
    const QByteArray chunk = QByteArray::number(9 * 1024 * 1024, 16) + "\r\n";
    RawHttpServer server;
    QVERIFY(server.isListening());
    // The head, the chunk size line and `sent` body bytes, then the connection is held open with
    // nothing more.
    server.setReply("/body", RawReply{head + chunk + QByteArray(sent, 'b'), RawReply::Then::Hold});
    const HttpResult result = timedCall(Get, server.url("/body"), {}, Timing(timing));
    QCOMPARE(int(result.outcome), outcome);
    // Whether it timed out or was cut off, the exchange keeps no body.
    QCOMPARE(result.body, QString());
}

void TestHttpExchange::concurrentExchanges_data()
{
    QTest::addColumn<ScriptedResponse>("outer");
    QTest::addColumn<ScriptedResponse>("inner");
    QTest::addColumn<QString>("outerResult");
    QTest::addColumn<QString>("innerResult");
    QTest::addColumn<bool>("outerRunsToItsLimit");
    QTest::addColumn<bool>("innerRunsToItsLimit");
    QTest::addColumn<int>("timedOutCount");

    // The inner exchange starts 300 ms after the outer one; both limits are
    // 600 ms, so the outer deadline falls at 600 ms and the inner at 900 ms.
    // Every reply keeps 150 ms or more from any deadline, for a loaded
    // machine.
    ScriptedResponse lateInner = ScriptedResponse::text("inner");
    // 300 ms start + 400 ms delay = 700 ms, 100 ms after the outer 600 ms deadline and 200 ms
    // before the inner one at 900 ms.
    lateInner.delayMs = 400; // arrives at 700 ms: after the outer deadline
    ScriptedResponse earlyOuter = ScriptedResponse::text("outer");
    // The outer reply comes at 450 ms, before its own deadline at 600, while the inner exchange,
    // started at 300, waits until 900.
    earlyOuter.delayMs = 450; // arrives while the inner exchange waits
    ScriptedResponse silence = ScriptedResponse::silence(2000);
    // The outer exchange times out alone, and the inner one still gets its reply.
    QTest::newRow("inner reply after the outer deadline") << silence << lateInner << ""
                                                          << "inner" << true << false << 1;
    QTest::newRow("outer reply during the inner wait") << earlyOuter << silence << "outer"
                                                       << "" << false << true << 1;
    // Both reply at once, so neither times out and each gets its own body.
    QTest::newRow("both answer at once")
        << ScriptedResponse::text("outer") << ScriptedResponse::text("inner") << "outer"
        << "inner" << false << false << 0;
}

void TestHttpExchange::concurrentExchanges()
{
    QFETCH(ScriptedResponse, outer);
    QFETCH(ScriptedResponse, inner);
    QFETCH(QString, outerResult);
    QFETCH(QString, innerResult);
    QFETCH(bool, outerRunsToItsLimit);
    QFETCH(bool, innerRunsToItsLimit);
    QFETCH(int, timedOutCount);

    // Both exchanges share this limit, each counted from its own start.
    const std::chrono::milliseconds limit = 600ms;
    plain.setResponse("/outer", outer);
    plain.setResponse("/inner", inner);

    QElapsedTimer clock;
    clock.start();
    QObject receiver;
    Report outerReport;
    Report innerReport;
    qint64 innerStart = -1;
    HttpRequest outerRequest = HttpRequest::get(plain.url("/outer"));
    outerRequest.limit = limit;
    record(client.start(outerRequest), &receiver, outerReport, clock);
    // receiver is the context, so the inner start is dropped if the test ends first; innerStart
    // records when the inner deadline starts counting.
    QTimer::singleShot(300, &receiver, [&] {
        innerStart = clock.elapsed();
        HttpRequest innerRequest = HttpRequest::get(plain.url("/inner"));
        innerRequest.limit = limit;
        record(client.start(innerRequest), &receiver, innerReport, clock);
    });
    // Waits until both have reported; 3000 ms is well past both deadlines.
    QTRY_VERIFY_WITH_TIMEOUT(outerReport.count > 0 && innerReport.count > 0, 3000);
    QTest::qWait(100); // a second report would come by now

    QCOMPARE(outerReport.count, 1);
    QCOMPARE(innerReport.count, 1);
    QCOMPARE(innerReport.result.body, innerResult);
    QCOMPARE(outerReport.result.body, outerResult);
    QCOMPARE(int(outerReport.result.outcome == HttpOutcome::TimedOut) +
                 int(innerReport.result.outcome == HttpOutcome::TimedOut),
             timedOutCount);
    QVERIFY(innerStart >= 0);
    // Each exchange keeps its own deadline: not cut short by the other one,
    // not stretched either, and an answer ends it whatever the other waits for.
    const auto check = [&](qint64 took, bool runsToItsLimit) {
        if (runsToItsLimit)
            return took >= limit.count() && took < limit.count() + 500;
        return took < limit.count();
    };
    // The inner time counts from its own start. For example, a start at 302 ms and a report at 905
    // ms give 603 ms, within the window.
    const qint64 innerTook = innerReport.ms - innerStart;
    QVERIFY2(check(innerTook, innerRunsToItsLimit), qPrintable(QString::number(innerTook)));
    QVERIFY2(check(outerReport.ms, outerRunsToItsLimit),
             qPrintable(QString::number(outerReport.ms)));
}

// Waiting on a silent server must keep the event loop running and use little CPU: a 10 ms timer
// must tick, and CPU time must stay under half of the wall time.
void TestHttpExchange::waitDispatchesEventsWithoutSpinning()
{
    plain.setResponse("/silent", ScriptedResponse::silence(2000));
    int ticks = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    // Over the 300 ms limit a running loop gives about 30 ticks, so requiring at least 10 leaves
    // room on a loaded machine.
    ticker.start(10);

    HttpRequest request = HttpRequest::get(plain.url("/silent"));
    request.limit = 300ms;
    const qint64 cpuBefore = processCpuMs();
    QElapsedTimer clock;
    clock.start();
    HttpExchange *exchange = client.start(request);
    QSignalSpy spy(exchange, &HttpExchange::finished);
    QVERIFY(spy.wait(1500));
    const qint64 wall = clock.elapsed();
    const qint64 cpu = processCpuMs() - cpuBefore;

    // The result carried by the signal itself: a timed-out exchange has an empty body.
    QCOMPARE(spy.constFirst().constFirst().value<HttpResult>().body, QString());
    QVERIFY2(wall >= 300 && wall < 1500, qPrintable(QString::number(wall)));
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    // A busy wait would use about as much CPU as wall time; less than half shows the wait sleeps.
    QVERIFY2(cpu < wall / 2, qPrintable(QStringLiteral("%1 ms CPU in %2 ms").arg(cpu).arg(wall)));
}

void TestHttpExchange::lateReplyIsIgnored()
{
    ScriptedResponse late = ScriptedResponse::text("late");
    // The reply comes 220 ms in, 100 ms after the 120 ms limit has ended the exchange.
    late.delayMs = int(kShortLimit.count()) + 100;
    plain.setResponse("/late", late);
    plain.setResponse("/now", ScriptedResponse::text("now"));

    const HttpResult first = timedCall(Get, plain.url("/late"), {}, AtLimit);
    QCOMPARE(first.body, QString());
    // timedCall returns at about 120 ms, so 250 ms more passes the 220 ms mark at which the late
    // reply arrives.
    QTest::qWait(250); // the late reply would have come by now
    // Still one report: the late reply did not revive the exchange that had timed out.
    QCOMPARE(reports, 1);
    QCOMPARE(first.outcome, HttpOutcome::TimedOut);
    // The next exchange on the same client gets its own reply, not the late one.
    const HttpResult second = timedCall(Get, plain.url("/now"), {}, Early);
    QCOMPARE(second.body, QStringLiteral("now"));
    QCOMPARE(reports, 2);
    QVERIFY(second.complete());
}

void TestHttpExchange::headersOnly_data()
{
    QTest::addColumn<QString>("url"); // "server", "refused" or a literal URL
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<int>("status"); // of a complete reply; 0: incomplete
    QTest::addColumn<int>("timing");

    const QString server = QStringLiteral("server");
    // Both the scripted reply and the redirect's target carry X-A and X-B, so the header check
    // below holds for every complete row.
    const auto withHeaders = [](ScriptedResponse response) {
        return response.withHeader("X-A", "1").withHeader("X-B", "two words");
    };
    // The body would take 6 s, longer than the long limit.
    ScriptedResponse slowBody = withHeaders(ScriptedResponse::text("abcdef"));
    slowBody.trickleBytes = 2;
    // Ending Early, under 2500 ms, is possible only if the headers alone end the exchange.
    slowBody.trickleIntervalMs = 3000;
    ScriptedResponse brokenBody = withHeaders(ScriptedResponse::text("0123456789"));
    // The connection breaks after 3 body bytes, yet a headers-only exchange is already done with
    // status 200.
    brokenBody.dropAfterBytes = 3;
    ScriptedResponse late404 = withHeaders(ScriptedResponse::text("missing", 404));
    // The 50 ms delay checks that the exchange really waits for the headers and reports the 404
    // status as is.
    late404.delayMs = 50;

    QTest::newRow("200, body slower than the limit: ends on the headers")
        << server << slowBody << 200 << int(Early);
    QTest::newRow("404: any status") << server << late404 << 404 << int(Early);
    QTest::newRow("body broken off after the headers") << server << brokenBody << 200 << int(Early);
    ScriptedResponse tooBigHeaders = withHeaders(ScriptedResponse::text("x"));
    for (int i = 0; i < 2; ++i)
        tooBigHeaders.withHeader("X-Big", QByteArray(kMaxReplyHeaderBytes / 2, 'h'));
    QTest::newRow("headers over 64 KiB: incomplete at once")
        << server << tooBigHeaders << 0 << int(Early);
    // A relative redirect to "/clock-moved" on the same server, whose headers are the ones
    // expected.
    ScriptedResponse redirect = ScriptedResponse::redirect("/clock-moved");
    QTest::newRow("redirect: the headers of the response it leads to")
        << "redirect" << redirect << 200 << int(Early);
    QTest::newRow("no answer: incomplete at the limit") << server << silent() << 0 << int(AtLimit);
    QTest::newRow("connection refused: incomplete at once")
        << "refused" << ScriptedResponse() << 0 << int(AtOnce);
    QTest::newRow("malformed: incomplete at once")
        << "http//127.0.0.1/x" << ScriptedResponse() << 0 << int(AtOnce);
}

// Sends a headers-only GET with two of the caller's headers to the row's target, then checks
// status, the empty body, headerText, and what the server recorded.
void TestHttpExchange::headersOnly()
{
    QFETCH(QString, url);
    QFETCH(ScriptedResponse, response);
    QFETCH(int, status);
    QFETCH(int, timing);

    plain.setResponse("/clock", response);
    // The redirect target answers with the same extra headers, so the redirect row shows the
    // headers of the response it leads to.
    plain.setResponse(
        "/clock-moved",
        ScriptedResponse::text("here").withHeader("X-A", "1").withHeader("X-B", "two words"));
    const bool redirected = url == QLatin1String("redirect");
    // The "redirect" token goes to plain's "/clock", whose scripted answer is the redirect.
    HttpRequest request = HttpRequest::get(
        target(redirected ? QStringLiteral("server") : url, QStringLiteral("/clock")));
    request.headersOnly = true;
    request.headers = {{"If-Modified-Since", "0"}, {"Cache-Control", "no-cache"}};
    const HttpResult result = timedCall(request, Timing(timing));

    QCOMPARE(result.complete(), status > 0);
    QCOMPARE(result.status, status);
    // A headers-only exchange never returns a body, even with status 200.
    QCOMPARE(result.body, QString());
    if (status > 0)
        QVERIFY2(result.headerText.contains(QStringLiteral("X-A: 1\r\nX-B: two words\r\n")),
                 qPrintable(result.headerText));
    else
        QCOMPARE(result.headerText, QString());
    if (url == QLatin1String("server") || redirected) {
        // A redirect makes two requests on plain, "/clock" and then "/clock-moved"; the first is
        // checked for the caller's headers.
        QCOMPARE(plain.requestCount(), redirected ? 2 : 1);
        const RecordedRequest sent = plain.requests().constFirst();
        QCOMPARE(sent.method, QByteArray("GET"));
        QCOMPARE(sent.header("If-Modified-Since"), QByteArray("0"));
        QCOMPARE(sent.header("Cache-Control"), QByteArray("no-cache"));
    }
}

void TestHttpExchange::headerFlood_data()
{
    QTest::addColumn<int>("verb");
    QTest::addColumn<bool>("headersOnly");
    // Set only on the last row, which uses its own client and a held-open partial head instead of
    // the flood.
    QTest::addColumn<bool>("clientDeleted"); // the client goes mid-head, nothing is reported

    QTest::newRow("GET") << int(Get) << false << false;
    QTest::newRow("POST") << int(Post) << false << false;
    QTest::newRow("headers only (the clock's)") << int(Get) << true << false;
    QTest::newRow("client deleted mid-head") << int(Get) << false << true;
}

// Header lines without end: the exchange fails as soon as they pass the
// 64 KiB bound, and its connection goes with it, so that nothing goes on
// costing time and memory.
void TestHttpExchange::headerFlood()
{
    QFETCH(int, verb);
    QFETCH(bool, headersOnly);
    QFETCH(bool, clientDeleted);

    // The URL is left empty here and set in whichever branch runs below.
    HttpRequest request = requestAs(verb, QString(), QStringLiteral("a=1"));
    request.headersOnly = headersOnly;
    if (clientDeleted) {
        // A head that stops short, on a connection held open: deleting the
        // client ends the exchange and its connection at once, quietly.
        RawHttpServer server;
        // A head with one header line and no blank line, held open, so the exchange is still
        // reading headers when the client is deleted.
        server.setReply("/head", RawReply{"HTTP/1.1 200 OK\r\nX-A: 1\r\n", RawReply::Then::Hold});
        request.url = server.url(QStringLiteral("/head"));
        auto ownClient = std::make_unique<HttpClient>();
        int calls = 0;
        // this is the receiver, so a callback could only come from the client's own destruction.
        ownClient->send(request, this, [&calls](const HttpResult &) { ++calls; });
        QTRY_COMPARE(server.requests().size(), 1);
        // Lets the exchange take in the partial head before the client goes.
        QTest::qWait(100);
        QElapsedTimer clock;
        clock.start();
        ownClient.reset();
        // Deleting the client must not wait for the exchange or for a limit; under 1000 ms shows
        // it ends at once.
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        // The server sees the connection closed, so the connection went with the client.
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 2000);
        QTest::qWait(100);
        // No report: deleting the client ends its exchanges quietly.
        QCOMPARE(calls, 0);
        QCOMPARE(server.connections(), 1);
        return;
    }

    HeaderFlood flood;
    QVERIFY(flood.isListening());
    request.url = flood.url(QStringLiteral("/flood"));
    const qint64 cpuAtStart = processCpuMs();
    // Early: the exchange must fail well before 2500 ms, as soon as the flood passes the 64 KiB
    // bound.
    const HttpResult result = timedCall(request, Early);
    // The flood server runs in this process, so its writing counts too; under 1000 ms covers both.
    const qint64 cpuUntilCutOff = processCpuMs() - cpuAtStart; // the flood's work included
    QCOMPARE(result.outcome, HttpOutcome::Failed);
    QCOMPARE(result.status, 0);
    QCOMPARE(result.body, QString());
    QCOMPARE(result.headerText, QString());
    QCOMPARE(flood.connections(), 1);
    // Even with the flood server's writing, the cut-off must come before a second of CPU is spent.
    QVERIFY2(cpuUntilCutOff < 1000, qPrintable(QString::number(cpuUntilCutOff)));

    // The connection goes with the exchange, and the request is not sent
    // again on a new one.
    QTRY_COMPARE_WITH_TIMEOUT(flood.openConnections(), 0, 2000);
    const qint64 cpuBefore = processCpuMs();
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(500);
    const qint64 cpu = processCpuMs() - cpuBefore;
    // After the cut-off, 500 ms of quiet must cost under a quarter of that in CPU, so nothing is
    // still reading or writing the flood.
    QVERIFY2(cpu < clock.elapsed() / 4,
             qPrintable(QStringLiteral("%1 ms CPU in %2 ms").arg(cpu).arg(clock.elapsed())));
    // Still one connection: the request was not sent again on a new one.
    QCOMPARE(flood.connections(), 1);

    // The client goes on as before.
    plain.setDefaultResponse(ScriptedResponse::text("ok"));
    // A fresh exchange on the shared client works as before.
    QCOMPARE(timedCall(Get, plain.url("/after"), {}, Early).body, QStringLiteral("ok"));
}

void TestHttpExchange::neverReportsFromInsideStart_data()
{
    QTest::addColumn<QString>("url"); // "server", "refused" or a literal URL
    QTest::addColumn<bool>("headersOnly");
    QTest::addColumn<int>("limitMs");

    QTest::newRow("malformed URL") << "no url at all" << false << 5000;
    QTest::newRow("malformed URL, headers only") << "no url at all" << true << 5000;
    // A zero or negative limit still must not report inside start(); the report comes later, from
    // the event loop.
    QTest::newRow("zero limit") << "server" << false << 0;
    QTest::newRow("negative limit") << "server" << false << -5;
    QTest::newRow("connection refused, headers only") << "refused" << true << 5000;
    QTest::newRow("answered") << "server" << false << 5000;
}

// Each row's exchange, whatever its outcome, must report only after start() returns, once, and
// then delete itself.
void TestHttpExchange::neverReportsFromInsideStart()
{
    QFETCH(QString, url);
    QFETCH(bool, headersOnly);
    QFETCH(int, limitMs);

    plain.setDefaultResponse(ScriptedResponse::text("ok"));
    HttpRequest request = HttpRequest::get(target(url, QStringLiteral("/x")));
    request.headersOnly = headersOnly;
    request.limit = std::chrono::milliseconds(limitMs);

    // A caller connects after start() returns, and still hears the report.
    HttpExchange *exchange = client.start(request);
    // Even a malformed URL or a zero limit leaves the exchange unfinished when start() returns.
    QVERIFY(!exchange->isFinished());
    // The client owns its exchanges; teardownMidFlight relies on this when deleting the client
    // takes them with it.
    QCOMPARE(exchange->parent(), &client);
    int calls = 0;
    // A second exchange through send, whose callback must also run once after send returns.
    client.send(request, this, [&calls](const HttpResult &) { ++calls; });
    QSignalSpy spy(exchange, &HttpExchange::finished);
    const QPointer<HttpExchange> guard(exchange);
    QVERIFY(spy.wait(3000));
    QTRY_COMPARE(calls, 1);
    // Reported once, then gone.
    QTRY_VERIFY(guard.isNull());
    QCOMPARE(spy.count(), 1);
}

void TestHttpExchange::abortReportsNothing_data()
{
    QTest::addColumn<QString>("url"); // "server", "refused" or a literal URL
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<bool>("headersOnly");
    QTest::addColumn<int>("abortAfterMs");

    ScriptedResponse soon = ScriptedResponse::text("soon");
    soon.delayMs = 100;
    // Aborted at once, while the reply is still 100 ms away.
    QTest::newRow("reply on its way") << "server" << soon << false << 0;
    // Aborted 80 ms in, while the exchange waits for the 300 ms limit.
    QTest::newRow("silent server, waiting for the limit")
        << "server" << ScriptedResponse::silence(1000) << false << 80;
    // Its NotSent outcome is known at start, yet abort still stops the report, since the report
    // only goes out later.
    QTest::newRow("malformed: report already decided")
        << "no url at all" << ScriptedResponse() << false << 0;
    QTest::newRow("headers only, before the headers") << "server" << soon << true << 0;
}

// An aborted exchange counts as finished and incomplete straight away, never reports through
// signal or callback, and deletes itself.
void TestHttpExchange::abortReportsNothing()
{
    QFETCH(QString, url);
    QFETCH(ScriptedResponse, response);
    QFETCH(bool, headersOnly);
    QFETCH(int, abortAfterMs);

    plain.setResponse("/x", response);
    HttpRequest request = HttpRequest::get(target(url, QStringLiteral("/x")));
    request.headersOnly = headersOnly;
    // 300 ms, so the 600 ms wait below passes both the limit and the 100 ms reply.
    request.limit = 300ms;
    int calls = 0;
    HttpExchange *exchange = client.send(request, this, [&calls](const HttpResult &) { ++calls; });
    QSignalSpy spy(exchange, &HttpExchange::finished);
    const QPointer<HttpExchange> guard(exchange);
    if (abortAfterMs > 0)
        QTest::qWait(abortAfterMs);
    QVERIFY(!exchange->isFinished());

    exchange->abort();
    // abort() decides the result on the spot, without a report.
    QVERIFY(exchange->isFinished());
    QVERIFY(!exchange->result().complete());
    exchange->abort();       // a second abort does nothing
    // 600 ms is past the 300 ms limit and any reply, so a report here would have to come from the
    // aborted exchange.
    QVERIFY(!spy.wait(600)); // past the limit and any reply
    QCOMPARE(spy.count(), 0);
    QCOMPARE(calls, 0);
    // Checked after the wait, so deferred deletion has had time to run.
    QVERIFY(guard.isNull()); // an aborted exchange deletes itself too
}

void TestHttpExchange::teardownMidFlight_data()
{
    // 0 deletes each exchange, 1 deletes the client, and 2 deletes the receiver of the callbacks.
    QTest::addColumn<int>("what"); // 0: the exchange, 1: the client, 2: the receiver
    QTest::addColumn<int>("afterMs");

    QTest::newRow("exchange deleted at once") << 0 << 0;
    QTest::newRow("exchange deleted with the reply on its way") << 0 << 60;
    QTest::newRow("client deleted at once") << 1 << 0;
    QTest::newRow("client deleted with the replies on their way") << 1 << 60;
    QTest::newRow("receiver deleted") << 2 << 60;
}

void TestHttpExchange::teardownMidFlight()
{
    QFETCH(int, what);
    QFETCH(int, afterMs);

    // The reply starts 100 ms in and trickles until 300 ms; the limit is 400 ms.
    ScriptedResponse trickle = ScriptedResponse::text("0123456789");
    trickle.delayMs = 100;
    // 10 bytes in 5-byte pieces 200 ms apart, the first at 100 ms: the body is still arriving at
    // 60 ms and is whole by 300 ms.
    trickle.trickleBytes = 5;
    trickle.trickleIntervalMs = 200;
    plain.setResponse("/x", trickle);
    plain.setResponse("/gone", ScriptedResponse::text("gone", 404));
    plain.setResponse("/ok", ScriptedResponse::text("ok"));

    auto ownClient = std::make_unique<HttpClient>();
    auto receiver = std::make_unique<QObject>();
    int calls = 0;
    QList<QPointer<HttpExchange>> exchanges;
    // Three exchanges on one client: a trickling reply, a 404, and a malformed URL that reports
    // without using the network.
    for (const QString &url : {plain.url("/x"), plain.url("/gone"), QStringLiteral("bad")}) {
        HttpRequest request = HttpRequest::get(url);
        request.limit = 400ms;
        exchanges << ownClient->send(request, receiver.get(),
                                     [&calls](const HttpResult &) { ++calls; });
    }
    // Only the trickling exchange is watched through the signal.
    QSignalSpy spy(exchanges.constFirst().data(), &HttpExchange::finished);
    if (afterMs > 0)
        QTest::qWait(afterMs);
    // After 60 ms the malformed exchange may already have reported, so only calls made after the
    // teardown are checked.
    const int callsBefore = calls; // the malformed request may have reported by now

    switch (what) {
    case 0:
        // QPointer gives null for an exchange that already reported and deleted itself, and
        // deleting a null pointer does nothing.
        for (const QPointer<HttpExchange> &exchange : std::as_const(exchanges))
            delete exchange.data();
        break;
    case 1:
        // Deleting the client deletes its exchanges at once, as the null pointers show.
        ownClient.reset();
        for (const QPointer<HttpExchange> &exchange : std::as_const(exchanges))
            QVERIFY(exchange.isNull());
        break;
    case 2:
        // Without a receiver the callbacks go with it, but the exchanges keep running and still
        // emit finished.
        receiver.reset();
        break;
    }
    // 700 ms passes both the 400 ms limit and the 300 ms end of the trickling reply.
    QTest::qWait(700); // past the limit and the whole reply
    QCOMPARE(calls, callsBefore);
    // Without its receiver the exchange still ends and reports as usual.
    QCOMPARE(spy.count(), what == 2 ? 1 : 0);
    // The client is still usable.
    if (ownClient) {
        // In rows 0 and 2 the client survives and must still run a new exchange through to its
        // callback.
        ownClient->send(HttpRequest::get(plain.url("/ok")), this,
                        [&calls](const HttpResult &) { ++calls; });
        QTRY_COMPARE(calls, callsBefore + 1);
    }
}

// A test main with no GUI application, so the event loop that exchanges and servers need runs on a
// plain core application.
QTEST_GUILESS_MAIN(TestHttpExchange)
#include "tst_httpexchange.moc"
