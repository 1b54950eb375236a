// HTTP requests against a scripted server on 127.0.0.1: the outcome of every
// kind of reply for GET and POST, the slow-network notice, charsets, the URL
// as the server receives it, redirects, broken-off and oversized bodies,
// nested requests and the wait itself. Rows that run to the wait limit use a
// short injected limit; rows that must end early use a long one, so that a
// wrongful wait shows as a failure rather than as a slow pass.

#include "app/codepage.h"
#include "net/httprequest.h"
#include "net/wireurl.h"
#include "support/httpserver.h"
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

#include <sys/resource.h>

using namespace std::chrono_literals;
using namespace marovi::kestro_tools;
using marovi::test::RecordedRequest;
using marovi::test::ScriptedHttpServer;
using marovi::test::ScriptedResponse;

// Drives getWebContent and postWebContent against two ScriptedHttpServer instances, plain over
// HTTP and secure over HTTPS, and against refusedUrl, a local port that was bound and then closed.
// Each test checks the returned text, the notices collected by the sink and, through the servers'
// recorded requests, what actually went out. Data-driven tests carry whole ScriptedResponse values
// in their rows, which is why the type is registered as a metatype here. init clears the notices
// and resets both servers before every row. Timed calls go through timedCall, which installs a
// scoped wait limit; cleanupTestCase restores the real limit and removes the sink.
Q_DECLARE_METATYPE(ScriptedResponse)

namespace {

constexpr std::chrono::milliseconds kShortLimit = 120ms; // rows that run to the limit
// With this limit the Early check requires a reply in under 2500 ms.
constexpr std::chrono::milliseconds kLongLimit = 5000ms; // rows that must end early

// AtOnce rows must finish in under 500 ms. Early rows must finish in under half their limit.
// AtLimit rows must take between the limit and the limit plus 1500 ms.
enum Timing { AtOnce, Early, AtLimit };
// Stored as int in the data columns and passed to callAs as an int.
enum Verb { Get, Post };

QString callAs(int verb, const QString &url, const QString &body = QString())
{
    // Any value other than Post makes a GET, and the body is then ignored, so rows can pass a body
    // for either verb.
    return verb == Post ? postWebContent(url, body) : getWebContent(url);
}

// CPU time used by the whole process so far, in milliseconds.
qint64 processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // The seconds and microseconds are summed separately and the microseconds divided afterwards,
    // so a carry is kept. Example: 1 s + 200000 µs user and 0 s + 900000 µs system gives 1000 +
    // 1100 = 2100 ms.
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

ScriptedResponse silent()
{
    // The argument is 120 + 1000 = 1120, which keeps the silence longer than kShortLimit, so an
    // AtLimit call ends by its own limit.
    return ScriptedResponse::silence(int(kShortLimit.count()) + 1000);
}

} // namespace

// The plain server is default-constructed; only secure is given the HTTPS scheme in the
// constructor.
class TestHttpRequest : public QObject
{
    Q_OBJECT

public:
    TestHttpRequest() : secure(ScriptedHttpServer::Scheme::Https) {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void realLimitIs9999();
    void noticeText();
    void outcomes_data();
    void outcomes();
    void requestAsSent();
    void charsets_data();
    void charsets();
    void urlOnTheWire_data();
    void urlOnTheWire();
    void redirects_data();
    void redirects();
    void failedTransfers_data();
    void failedTransfers();
    void nestedRequests_data();
    void nestedRequests();
    void waitDispatchesEventsWithoutSpinning();
    void lateReplyIsIgnored();

private:
    // Runs one call with the limit and checks its time against timing.
    QString timedCall(int verb, const QString &url, const QString &body, Timing timing);

    ScriptedHttpServer plain;
    ScriptedHttpServer secure;
    QString refusedUrl; // nothing listens there
    QStringList notices;
};

void TestHttpRequest::initTestCase()
{
    // Both servers must be listening before any row uses their URLs; otherwise every test would
    // fail for an unrelated reason.
    QVERIFY(plain.isListening());
    QVERIFY(secure.isListening());
    // Done once, before any test sends a request to secure.
    ScriptedHttpServer::trustCertificateInQt();
    // Each notice is appended, so tests can compare both how many notices arrived and their text.
    setNoticeSink([this](const QString &text) { notices << text; });

    QTcpServer probe;
    // With no port given, listen takes a free port chosen by the system. After close nothing
    // listens on it, so connections there are refused, as long as no other process takes the port
    // in the meantime.
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    refusedUrl = QStringLiteral("http://127.0.0.1:%1/refused").arg(probe.serverPort());
    probe.close();
}

void TestHttpRequest::cleanupTestCase()
{
    // The sink and the wait limit are process-wide, so both are put back for whatever runs after
    // this test object.
    setNoticeSink({});
    resetResponseWaitLimit();
}

void TestHttpRequest::init()
{
    plain.reset();
    secure.reset();
    notices.clear();
}

// The chosen limit lasts only while scoped is alive, that is, for this one call. Failures are
// recorded with QTest::qFail rather than the returning QFAIL macro, so the text is still returned
// and the caller's comparisons run as well.
QString TestHttpRequest::timedCall(int verb, const QString &url, const QString &body, Timing timing)
{
    const std::chrono::milliseconds limit = timing == AtLimit ? kShortLimit : kLongLimit;
    ScopedResponseWaitLimit scoped(limit);
    QElapsedTimer clock;
    clock.start();
    const QString text = callAs(verb, url, body);
    const qint64 ms = clock.elapsed();
    switch (timing) {
    case AtOnce:
        if (ms >= 500)
            QTest::qFail(qPrintable(QStringLiteral("took %1 ms, expected at once").arg(ms)),
                         __FILE__, __LINE__);
        break;
    case Early:
        if (ms >= limit.count() / 2)
            QTest::qFail(qPrintable(QStringLiteral("took %1 ms, expected early").arg(ms)), __FILE__,
                         __LINE__);
        break;
    case AtLimit:
        // Example: with the 120 ms limit, any time from 120 ms through 1620 ms passes.
        if (ms < limit.count() || ms > limit.count() + 1500)
            QTest::qFail(qPrintable(QStringLiteral("took %1 ms, expected the %2 ms limit")
                                        .arg(ms)
                                        .arg(limit.count())),
                         __FILE__, __LINE__);
        break;
    }
    return text;
}

void TestHttpRequest::realLimitIs9999()
{
    QCOMPARE(kResponseWaitLimit, 9999ms);
    // Reset first, so that a limit left by an earlier test cannot make the next comparison fail.
    resetResponseWaitLimit();
    QCOMPARE(responseWaitLimit(), 9999ms);
    {
        ScopedResponseWaitLimit scoped(50ms);
        QCOMPARE(responseWaitLimit(), 50ms);
    }
    // Leaving the scope restores the previous limit.
    QCOMPARE(responseWaitLimit(), 9999ms);
}

void TestHttpRequest::noticeText()
{
    const QByteArray expected = "检测到你的网速有点慢，请尝试解决方法：\r\n"
                                "1、换一个更优质的网络环境使用本软件\r\n"
                                "2、尝试重启家里的路由器或重新拨号上网";
    QCOMPARE(slowNetworkNotice().toUtf8(), expected);
    QCOMPARE(slowNetworkNotice().count(QLatin1String("\r\n")), 2);
    // Two "\r\n" and also two '\n' in total means the text has no bare line feeds.
    QCOMPARE(slowNetworkNotice().count(QLatin1Char('\n')), 2);

    // What a failed call hands to the sink is exactly that text, once.
    plain.setDefaultResponse(ScriptedResponse::text("gone", 404));
    // A 404 on GET counts as a failure: the call runs to the limit and sends one notice.
    timedCall(Get, plain.url("/x"), {}, AtLimit);
    QCOMPARE(notices, QStringList{slowNetworkNotice()});

    // Without a sink the notice is dropped quietly.
    setNoticeSink({});
    timedCall(Get, plain.url("/x"), {}, AtLimit);
    setNoticeSink([this](const QString &text) { notices << text; });
    // The second failure, made while the sink was empty, added nothing; the list still holds only
    // the first notice.
    QCOMPARE(notices.size(), 1);
}

void TestHttpRequest::outcomes_data()
{
    QTest::addColumn<int>("verb");
    QTest::addColumn<QString>("url"); // "server", "refused" or a literal URL
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("noticeCount");
    QTest::addColumn<int>("timing");

    // Used where the server is never reached. It is still set on /case but is never served.
    const ScriptedResponse none;
    const QString server = QStringLiteral("server");
    // For GET, only a 200 reply ends early without a notice. Any other status, no reply or a
    // refused connection runs to the limit with one notice, yet a non-200 body is still returned.
    // Malformed URLs return empty at once with no notice.
    QTest::newRow("GET 200 with body")
        << int(Get) << server << ScriptedResponse::text("plan") << "plan" << 0 << int(Early);
    QTest::newRow("GET 200 empty")
        << int(Get) << server << ScriptedResponse::text("") << "" << 0 << int(Early);
    QTest::newRow("GET 404 with body")
        << int(Get) << server << ScriptedResponse::text("missing", 404) << "missing" << 1
        << int(AtLimit);
    QTest::newRow("GET 500 empty")
        << int(Get) << server << ScriptedResponse::text("", 500) << "" << 1 << int(AtLimit);
    QTest::newRow("GET 204: only 200 ends early")
        << int(Get) << server << ScriptedResponse::text("", 204) << "" << 1 << int(AtLimit);
    QTest::newRow("GET no reply") << int(Get) << server << silent() << "" << 1 << int(AtLimit);
    QTest::newRow("GET connection refused")
        << int(Get) << "refused" << none << "" << 1 << int(AtLimit);
    QTest::newRow("GET malformed: no URL")
        << int(Get) << "no url at all" << none << "" << 0 << int(AtOnce);
    QTest::newRow("GET malformed: empty") << int(Get) << "" << none << "" << 0 << int(AtOnce);
    // 99999 lies outside the 0 to 65535 port range.
    QTest::newRow("GET malformed: bad port")
        << int(Get) << "http://127.0.0.1:99999/x" << none << "" << 0 << int(AtOnce);
    QTest::newRow("GET malformed: no host")
        << int(Get) << "http:///x" << none << "" << 0 << int(AtOnce);
    QTest::newRow("GET malformed: other scheme")
        << int(Get) << "ftp://127.0.0.1/x" << none << "" << 0 << int(AtOnce);
    // For POST the notice follows an empty result rather than the status. An empty 200 ends early
    // but still sends a notice, while a 500 that carries a body runs to the limit with no notice
    // and returns that body.
    QTest::newRow("POST 200 with body")
        << int(Post) << server << ScriptedResponse::text("{}") << "{}" << 0 << int(Early);
    QTest::newRow("POST 200 empty")
        << int(Post) << server << ScriptedResponse::text("") << "" << 1 << int(Early);
    QTest::newRow("POST 500 with body")
        << int(Post) << server << ScriptedResponse::text("oops", 500) << "oops" << 0
        << int(AtLimit);
    QTest::newRow("POST 500 empty")
        << int(Post) << server << ScriptedResponse::text("", 500) << "" << 1 << int(AtLimit);
    QTest::newRow("POST no reply") << int(Post) << server << silent() << "" << 1 << int(AtLimit);
    QTest::newRow("POST connection refused")
        << int(Post) << "refused" << none << "" << 1 << int(AtLimit);
    QTest::newRow("POST malformed")
        << int(Post) << "http//127.0.0.1/x" << none << "" << 0 << int(AtOnce);
}

void TestHttpRequest::outcomes()
{
    QFETCH(int, verb);
    QFETCH(QString, url);
    QFETCH(ScriptedResponse, response);
    QFETCH(QString, result);
    QFETCH(int, noticeCount);
    QFETCH(int, timing);

    plain.setResponse("/case", response);
    // The server rows always request with a query, so the query path is covered in every status
    // case.
    const QString target = url == QLatin1String("server")    ? plain.url("/case?x=1")
                           : url == QLatin1String("refused") ? refusedUrl
                                                             : url;
    // The body "a=1" is always passed; callAs ignores it for GET.
    QCOMPARE(timedCall(verb, target, QStringLiteral("a=1"), Timing(timing)), result);
    QCOMPARE(notices.size(), noticeCount);
    for (const QString &notice : std::as_const(notices))
        QCOMPARE(notice, slowNetworkNotice());
    // A malformed URL must not reach the plain server at all, not merely return quickly.
    if (timing == AtOnce)
        QCOMPARE(plain.requestCount(), 0);
}

void TestHttpRequest::requestAsSent()
{
    plain.setDefaultResponse(ScriptedResponse::text("ok"));
    // The form contains escapes the caller already wrote, '|', '+' and a trailing blank. The POST
    // body must arrive as the UTF-8 bytes of this string, with no further encoding.
    const QString form = QStringLiteral("?act=getinfo&pt=1&c=%C4%EA+x&v=v1.6|(20170508)|&b= ");
    QCOMPARE(timedCall(Post, plain.url("/form"), form, Early), QStringLiteral("ok"));
    QCOMPARE(timedCall(Get, plain.url("/page"), {}, Early), QStringLiteral("ok"));

    const QList<RecordedRequest> requests = plain.requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].method, QByteArray("POST"));
    QCOMPARE(requests[0].header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(requests[0].body, form.toUtf8());
    QCOMPARE(requests[1].method, QByteArray("GET"));
    // A GET sends no Content-Type and no body.
    QVERIFY(requests[1].header("Content-Type").isNull());
    QVERIFY(requests[1].body.isEmpty());
}

void TestHttpRequest::charsets_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");

    const QString plan = QString::fromUtf8("今日计划：01,02 *03");
    // toAnsi produces the body in the local code page, so the row also checks that decoding
    // mirrors that encoding.
    QTest::newRow("GBK") << QByteArray("text/plain; charset=GBK") << marovi::toAnsi(plan) << plan;
    // The label says gb2312 while the bytes are encoded by toAnsi. The expected text shows such a
    // body decodes in full under that label.
    QTest::newRow("gb2312 label on GBK text")
        << QByteArray("text/html;charset=gb2312") << marovi::toAnsi(QString::fromUtf8("镕計"))
        << QString::fromUtf8("镕計");
    QTest::newRow("GB18030 four-byte") << QByteArray("text/plain; charset=GB18030")
                                       << QByteArray("\x94\x39\xFC\x36") << QString::fromUtf8("😀");
    QTest::newRow("quoted, upper-case parameter")
        << QByteArray("text/plain; Charset=\"gbk\"") << marovi::toAnsi(plan) << plan;
    QTest::newRow("UTF-8 declared")
        << QByteArray("application/json; charset=utf-8") << plan.toUtf8() << plan;
    // This row and the next two fall back to UTF-8: no charset, no Content-Type, or a charset the
    // decoder does not know.
    QTest::newRow("no charset: UTF-8") << QByteArray("text/plain") << plan.toUtf8() << plan;
    QTest::newRow("no Content-Type: UTF-8") << QByteArray() << plan.toUtf8() << plan;
    QTest::newRow("unknown charset: UTF-8")
        << QByteArray("text/plain; charset=x-nonsense") << plan.toUtf8() << plan;
    QTest::newRow("ISO-8859-1") << QByteArray("text/plain; charset=iso-8859-1")
                                << QByteArray("caf\xE9") << QString::fromUtf8("café");
    // Bytes that do not decode stand as replacement characters; the rest of
    // the text is kept.
    QTest::newRow("invalid UTF-8") << QByteArray("text/plain; charset=utf-8")
                                   << QByteArray("ok\xC3\x28|\xFF"
                                                 "1")
                                   << QString::fromUtf8("ok\uFFFD(|\uFFFD1");
    // The row above splits its literal after \xFF so the '1' is not read as part of the hex
    // escape. Here, two bytes of an unfinished multi-byte sequence come back as two replacement
    // characters.
    QTest::newRow("invalid UTF-8, no charset")
        << QByteArray() << QByteArray("\xE4\xBB") << QString::fromUtf8("\uFFFD\uFFFD");
    // A lead byte with nothing after it is dropped.
    QTest::newRow("GBK cut in a character") << QByteArray("text/plain; charset=GBK")
                                            << QByteArray("ok|1\xBC") << QStringLiteral("ok|1");
    // An invalid trail byte becomes one replacement character, and the blank after the lead byte
    // is kept rather than swallowed.
    QTest::newRow("GBK invalid trail byte")
        << QByteArray("text/plain; charset=GBK") << QByteArray("\x81\x20ok")
        << QString::fromUtf8("\uFFFD ok");
}

void TestHttpRequest::charsets()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);

    plain.setResponse("/charset", ScriptedResponse::text(body, 200, contentType));
    QCOMPARE(timedCall(Get, plain.url("/charset"), {}, Early), text);
    // Every charset row is a 200 reply, so none may send a notice.
    QCOMPARE(notices.size(), 0);
}

void TestHttpRequest::urlOnTheWire_data()
{
    QTest::addColumn<int>("verb");
    QTest::addColumn<QString>("pathAndQuery"); // as the caller writes it
    QTest::addColumn<QByteArray>("target");    // as it goes on the request line
    QTest::addColumn<QString>("decoded");      // what the server decodes

    // Each row gives the path and query as the caller writes them, then the exact request-line
    // bytes, then what decoding those bytes yields. Existing %XX escapes pass through untouched.
    QTest::newRow("& and = as they are")
        << int(Get) << "/w?a=1&code=yy&dk=w" << QByteArray("/w?a=1&code=yy&dk=w")
        << "/w?a=1&code=yy&dk=w";
    QTest::newRow("escapes written by the caller")
        << int(Get) << "/w?c=%C4%EA+M" << QByteArray("/w?c=%C4%EA+M")
        << QString::fromUtf8("/w?c=年+M");
    // Only a '%' that starts two hex digits counts as an escape. In "50%", "%zz" and the
    // incomplete "%4", each '%' becomes %25.
    QTest::newRow("stray percent") << int(Get) << "/w?p=50%&q=%zz%4"
                                   << QByteArray("/w?p=50%25&q=%25zz%254") << "/w?p=50%&q=%zz%4";
    // Escaped so that '#' stays part of the query instead of starting a fragment.
    QTest::newRow("#") << int(Get) << "/w?a=x#y" << QByteArray("/w?a=x%23y") << "/w?a=x#y";
    QTest::newRow("blank") << int(Get) << "/w?u=a b" << QByteArray("/w?u=a%20b") << "/w?u=a b";
    // Non-ASCII characters go out as percent-escaped local code page bytes, which fromAnsi in
    // urlOnTheWire turns back into the text.
    QTest::newRow("Chinese value")
        << int(Get) << QString::fromUtf8("/w?u=张三") << QByteArray("/w?u=%D5%C5%C8%FD")
        << QString::fromUtf8("/w?u=张三");
    QTest::newRow("Chinese path") << int(Get) << QString::fromUtf8("/计划/x")
                                  << QByteArray("/%BC%C6%BB%AE/x") << QString::fromUtf8("/计划/x");
    QTest::newRow("| in the version")
        << int(Get)
        << "/w?ver=v1.6|(20170508)|&code=" << QByteArray("/w?ver=v1.6%7C(20170508)%7C&code=")
        << "/w?ver=v1.6|(20170508)|&code=";
    QTest::newRow("marks that cannot stand")
        << int(Get) << "/w?q=\"<>\\^`{}" << QByteArray("/w?q=%22%3C%3E%5C%5E%60%7B%7D")
        << "/w?q=\"<>\\^`{}";
    QTest::newRow("control characters") << int(Get) << "/w?q=a\tb\r\n"
                                        << QByteArray("/w?q=a%09b%0D%0A") << "/w?q=a\tb\r\n";
    // Only the first '?' separates the query; each later one is escaped.
    QTest::newRow("? inside the query")
        << int(Get) << "/w?p=a?b&q=??" << QByteArray("/w?p=a%3Fb&q=%3F%3F") << "/w?p=a?b&q=??";
    QTest::newRow("marks that can stand")
        << int(Get) << "/w?q=(a)!$'*,;:@/-._~+=&" << QByteArray("/w?q=(a)!$'*,;:@/-._~+=&")
        << "/w?q=(a)!$'*,;:@/-._~+=&";
    // A leading double slash stays part of the path on the request line and is not taken as a
    // host.
    QTest::newRow("two leading slashes, GET") << int(Get) << "//spcenter/caieventhandle.php?act=1"
                                              << QByteArray("//spcenter/caieventhandle.php?act=1")
                                              << "//spcenter/caieventhandle.php?act=1";
    QTest::newRow("two leading slashes, POST")
        << int(Post) << "//spcenter/caieventhandle.php?act=getinfo&c=%C4%EA"
        << QByteArray("//spcenter/caieventhandle.php?act=getinfo&c=%C4%EA")
        << QString::fromUtf8("//spcenter/caieventhandle.php?act=getinfo&c=年");
}

void TestHttpRequest::urlOnTheWire()
{
    QFETCH(int, verb);
    QFETCH(QString, pathAndQuery);
    QFETCH(QByteArray, target);
    QFETCH(QString, decoded);

    plain.setDefaultResponse(ScriptedResponse::text("ok"));
    QCOMPARE(timedCall(verb, plain.url(pathAndQuery), QStringLiteral("b"), Early),
             QStringLiteral("ok"));
    QCOMPARE(plain.requestCount(), 1);
    const RecordedRequest request = plain.requests().constFirst();
    QCOMPARE(request.target, target);
    // decodedTarget yields bytes, which are read with fromAnsi to match how non-ASCII characters
    // were encoded.
    QCOMPARE(marovi::fromAnsi(request.decodedTarget()), decoded);
}

void TestHttpRequest::redirects_data()
{
    QTest::addColumn<bool>("fromSecure");
    QTest::addColumn<bool>("toSecure");
    QTest::addColumn<bool>("followed");

    QTest::newRow("http to http") << false << false << true;
    QTest::newRow("https to https") << true << true << true;
    QTest::newRow("http to https (safer)") << false << true << true;
    // Only the HTTPS-to-HTTP redirect is refused; it is then treated as a failure that runs to the
    // limit with one notice.
    QTest::newRow("https to http (weaker): refused") << true << false << false;
}

void TestHttpRequest::redirects()
{
    QFETCH(bool, fromSecure);
    QFETCH(bool, toSecure);
    QFETCH(bool, followed);

    // from and to can be the same server; those rows then record both /hop and /arrived there.
    ScriptedHttpServer &from = fromSecure ? secure : plain;
    ScriptedHttpServer &to = toSecure ? secure : plain;
    to.setResponse("/arrived", ScriptedResponse::text("arrived"));
    from.setResponse("/hop", ScriptedResponse::redirect(to.url("/arrived").toUtf8()));

    const QString text = timedCall(Get, from.url("/hop"), {}, followed ? Early : AtLimit);
    QCOMPARE(text, followed ? QStringLiteral("arrived") : QString());
    QCOMPARE(notices.size(), followed ? 0 : 1);
    const QList<RecordedRequest> arrived = to.requests();
    // Searched rather than indexed, because the destination's list also holds /hop when from and
    // to are the same server.
    const bool reached = std::any_of(arrived.begin(), arrived.end(),
                                     [](const RecordedRequest &r) { return r.path == "/arrived"; });
    QCOMPARE(reached, followed);
}

void TestHttpRequest::failedTransfers_data()
{
    QTest::addColumn<int>("verb");
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<int>("noticeCount");
    QTest::addColumn<int>("timing");

    ScriptedResponse broken = ScriptedResponse::text("0123456789abcdefghij");
    // The reply announces its 20 bytes but the connection drops after 5. The result is empty
    // rather than the partial text.
    broken.dropAfterBytes = 5;
    ScriptedResponse broken404 = broken;
    broken404.status = 404;
    QTest::newRow("GET broken off, Content-Length")
        << int(Get) << broken << QByteArray() << 1 << int(AtLimit);
    QTest::newRow("GET 404 broken off")
        << int(Get) << broken404 << QByteArray() << 1 << int(AtLimit);
    QTest::newRow("POST broken off") << int(Post) << broken << QByteArray() << 1 << int(AtLimit);

    // A body of exactly kMaxReplyBodyBytes is kept; one byte more fails the call whether the
    // length is declared or chunked.
    const QByteArray eightMiB(kMaxReplyBodyBytes, 'a');
    ScriptedResponse biggest = ScriptedResponse::text(eightMiB);
    ScriptedResponse tooBig = ScriptedResponse::text(eightMiB + 'b');
    ScriptedResponse tooBigChunked = tooBig;
    tooBigChunked.chunked = true;
    // Sent in 1 MiB pieces, so the chunked body crosses the maximum while it is still arriving,
    // with no declared length to check beforehand.
    tooBigChunked.trickleBytes = 1024 * 1024;
    QTest::newRow("GET 8 MiB: held") << int(Get) << biggest << eightMiB << 0 << int(Early);
    QTest::newRow("GET over 8 MiB, Content-Length")
        << int(Get) << tooBig << QByteArray() << 1 << int(AtLimit);
    QTest::newRow("GET over 8 MiB, chunked")
        << int(Get) << tooBigChunked << QByteArray() << 1 << int(AtLimit);
    QTest::newRow("POST over 8 MiB") << int(Post) << tooBig << QByteArray() << 1 << int(AtLimit);

    ScriptedResponse trickle = ScriptedResponse::text("01,02,03,04,05,06");
    // The 17-byte body goes out in 6 pieces of up to 3 bytes, 15 ms apart: about 75 ms in all,
    // well within the long limit.
    trickle.trickleBytes = 3;
    trickle.trickleIntervalMs = 15;
    ScriptedResponse trickleChunked = trickle;
    trickleChunked.chunked = true;
    ScriptedResponse slowTrickle = trickle;
    // At 60 ms per piece, the 5 gaps add up to about 300 ms, past the 120 ms limit, so that row
    // fails with the body still arriving.
    slowTrickle.trickleIntervalMs = int(kShortLimit.count()) / 2;
    QTest::newRow("GET trickling body, complete in time")
        << int(Get) << trickle << QByteArray("01,02,03,04,05,06") << 0 << int(Early);
    QTest::newRow("GET trickling chunks, complete in time")
        << int(Get) << trickleChunked << QByteArray("01,02,03,04,05,06") << 0 << int(Early);
    // The pattern is 31 bytes repeated 40 times, 1240 bytes, which compresses to far fewer.
    const QByteArray plan = QByteArray("01,02,03,04,05,06,07,08,09,10 ").repeated(40);
    // qCompress puts a 4-byte length before the zlib data; mid(4) drops it.
    ScriptedResponse deflated = ScriptedResponse::text(qCompress(plan).mid(4)); // zlib stream
    deflated.withHeader("Content-Encoding", "deflate");
    QTest::newRow("GET compressed body: shorter than its text, complete")
        << int(Get) << deflated << plan << 0 << int(Early);
    // Compressing a single byte gives more than one byte, so the decoded size is here smaller than
    // the size received.
    ScriptedResponse deflatedShort = ScriptedResponse::text(qCompress("x").mid(4));
    deflatedShort.withHeader("Content-Encoding", "deflate");
    QTest::newRow("GET compressed body: longer than its text, complete")
        << int(Get) << deflatedShort << QByteArray("x") << 0 << int(Early);
    QTest::newRow("GET body still arriving at the limit")
        << int(Get) << slowTrickle << QByteArray() << 1 << int(AtLimit);
}

void TestHttpRequest::failedTransfers()
{
    QFETCH(int, verb);
    QFETCH(ScriptedResponse, response);
    QFETCH(QByteArray, result);
    QFETCH(int, noticeCount);
    QFETCH(int, timing);

    plain.setResponse("/body", response);
    const QString text = timedCall(verb, plain.url("/body"), QStringLiteral("a=1"), Timing(timing));
    // Only sizes are printed because the expected text can be 8 MiB; fromLatin1 suffices since
    // every expected body here is ASCII.
    QVERIFY2(
        text == QString::fromLatin1(result),
        qPrintable(
            QStringLiteral("got %1 characters, expected %2").arg(text.size()).arg(result.size())));
    QCOMPARE(notices.size(), noticeCount);
}

void TestHttpRequest::nestedRequests_data()
{
    QTest::addColumn<ScriptedResponse>("outer");
    QTest::addColumn<ScriptedResponse>("inner");
    QTest::addColumn<QString>("outerResult");
    QTest::addColumn<QString>("innerResult");
    QTest::addColumn<bool>("innerRunsToItsLimit");
    QTest::addColumn<int>("noticeCount");

    // The inner request starts 100 ms into the outer wait; both limits are
    // 300 ms, so the outer deadline falls at 300 ms and the inner at 400 ms.
    ScriptedResponse lateInner = ScriptedResponse::text("inner");
    lateInner.delayMs = 250; // arrives at 350 ms: after the outer deadline
    ScriptedResponse earlyOuter = ScriptedResponse::text("outer");
    earlyOuter.delayMs = 150; // arrives while the inner request waits
    ScriptedResponse silence = ScriptedResponse::silence(2000);
    // The inner call gets "inner" at 350 ms, inside its 400 ms deadline. The outer call gets
    // nothing and sends the single notice.
    QTest::newRow("inner reply after the outer deadline") << silence << lateInner << ""
                                                          << "inner" << false << 1;
    // The inner call runs to its own limit with nothing and sends the single notice. The outer
    // call then returns "outer", which arrived meanwhile.
    QTest::newRow("outer reply during the inner wait") << earlyOuter << silence << "outer"
                                                       << "" << true << 1;
}

void TestHttpRequest::nestedRequests()
{
    QFETCH(ScriptedResponse, outer);
    QFETCH(ScriptedResponse, inner);
    QFETCH(QString, outerResult);
    QFETCH(QString, innerResult);
    QFETCH(bool, innerRunsToItsLimit);
    QFETCH(int, noticeCount);

    const std::chrono::milliseconds limit = 300ms;
    // The one scoped limit applies to both the outer and the inner call.
    ScopedResponseWaitLimit scoped(limit);
    plain.setResponse("/outer", outer);
    plain.setResponse("/inner", inner);

    QElapsedTimer clock;
    clock.start();
    QString innerText = QStringLiteral("not run");
    qint64 innerStart = -1;
    qint64 innerEnd = -1;
    // The timer can fire only because the outer call's wait dispatches events. The inner call
    // therefore runs nested inside that wait.
    QTimer::singleShot(100, this, [&] {
        innerStart = clock.elapsed();
        innerText = getWebContent(plain.url("/inner"));
        innerEnd = clock.elapsed();
    });
    const QString outerText = getWebContent(plain.url("/outer"));
    const qint64 outerEnd = clock.elapsed();

    QCOMPARE(innerText, innerResult);
    QCOMPARE(outerText, outerResult);
    QCOMPARE(notices.size(), noticeCount);
    // Proves the timer fired, so the nested case really happened.
    QVERIFY(innerStart >= 0);
    // The inner call keeps its own deadline: not cut short by the outer one,
    // not stretched either.
    const qint64 innerTook = innerEnd - innerStart;
    if (innerRunsToItsLimit)
        QVERIFY2(innerTook >= limit.count() && innerTook < limit.count() + 500,
                 qPrintable(QString::number(innerTook)));
    else
        QVERIFY2(innerTook < limit.count(), qPrintable(QString::number(innerTook)));
    // The outer call resumes when the inner one returns and, its reply in or
    // its deadline passed, returns at once instead of waiting anew.
    QVERIFY2(outerEnd >= innerEnd && outerEnd - innerEnd < 100,
             qPrintable(QStringLiteral("inner ended %1, outer %2").arg(innerEnd).arg(outerEnd)));
}

void TestHttpRequest::waitDispatchesEventsWithoutSpinning()
{
    plain.setResponse("/silent", ScriptedResponse::silence(2000));
    int ticks = 0;
    QTimer ticker;
    // A precise 10 ms timer should tick about 30 times in a 300 ms wait; the check asks for at
    // least 10.
    ticker.setTimerType(Qt::PreciseTimer);
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(10);

    ScopedResponseWaitLimit scoped(300ms);
    const qint64 cpuBefore = processCpuMs();
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(getWebContent(plain.url("/silent")), QString());
    const qint64 wall = clock.elapsed();
    const qint64 cpu = processCpuMs() - cpuBefore;

    QVERIFY2(wall >= 300 && wall < 1500, qPrintable(QString::number(wall)));
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    // A busy loop would use roughly as much CPU as wall time; under half shows the wait blocks.
    QVERIFY2(cpu < wall / 2, qPrintable(QStringLiteral("%1 ms CPU in %2 ms").arg(cpu).arg(wall)));
}

void TestHttpRequest::lateReplyIsIgnored()
{
    ScriptedResponse late = ScriptedResponse::text("late");
    // 220 ms: the reply comes 100 ms after the 120 ms limit has ended the call.
    late.delayMs = int(kShortLimit.count()) + 100;
    plain.setResponse("/late", late);
    plain.setResponse("/now", ScriptedResponse::text("now"));

    QCOMPARE(timedCall(Get, plain.url("/late"), {}, AtLimit), QString());
    QTest::qWait(250); // the late reply would have come by now
    // The late reply came during the 250 ms wait and added no second notice.
    QCOMPARE(notices.size(), 1);
    // The next call gets its own reply, not the stale "late" one, and sends no notice.
    QCOMPARE(timedCall(Get, plain.url("/now"), {}, Early), QStringLiteral("now"));
    QCOMPARE(notices.size(), 1);
}

MAROVI_TEST_MAIN(TestHttpRequest)
#include "tst_httprequest.moc"
