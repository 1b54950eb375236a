// The vendor service, driven through its HTTP interface as the client and
// its browser use it: each test starts the built program on a free loopback
// port with a fresh data folder and stops it afterwards.
#include "support/pagevalue.h"
#include "support/testmain.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <httplib.h>

#include <memory>

namespace marovi::test {

namespace {

// The limit for every wait in this file, in milliseconds. sendExact turns it into whole seconds
// for httplib.
constexpr int kWaitMs = 5000;

// The service information request exactly as the client builds it.
const QByteArray kInfoQuery =
    "?act=kestro_zt_info&pt=default&code=yydkw_ugrixrsw&c=Marovi&v=v1_6&b=20170508";

// 张三 and 李四 in code page 936, the client's encoding of query values, and
// 张三 in UTF-8, the browser's.
const QByteArray kZhangSanGbk = "%D5%C5%C8%FD";
const QByteArray kZhangSanUtf8 = "%E5%BC%A0%E4%B8%89";
const QByteArray kLiSiGbk = "%C0%EE%CB%C4";
const QByteArray kMiMaGbk = "%C3%DC%C2%EB"; // 密码

// Status 0 and an empty body mean no reply came. error is then set by Qt, or by sendExact.
struct Reply {
    int status = 0;
    QByteArray body;
    // The raw Date header, compared as text by dateHeaderOnEveryReply.
    QByteArray date;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

// Listens on port 0 so the system picks a free loopback port, and releases it when probe goes out
// of scope. Returns 0 when listening fails, which init rejects.
quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

QString httpDate(const QDateTime &utc)
{
    // The C locale keeps day and month names in English whatever the system language, as HTTP
    // dates require.
    return QLocale::c().toString(utc, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
}

// The issue that is running at a moment: numbered from 001 at midnight
// Beijing time, one every five minutes.
QString issueAt(const QDateTime &utc)
{
    // Beijing is UTC+8 with no daylight saving, so a fixed eight hours is added.
    const QDateTime beijing = utc.addSecs(8 * 3600);
    // Worked: 00:07:30 Beijing is second 450, and 450 / 300 + 1 = 2 gives issue 002. 23:59:59 is
    // second 86399, which gives 288, the last of the day.
    const int second = beijing.time().msecsSinceStartOfDay() / 1000;
    return beijing.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('-') +
           QStringLiteral("%1").arg(second / 300 + 1, 3, 10, QLatin1Char('0')) +
           QStringLiteral("期");
}

} // namespace

// init gives each test its own service process, port and data folder. cleanup stops the process
// before the folder is removed.
class VendorServiceTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void serviceInformation_data();
    void serviceInformation();
    void unknownActIsJsonError();
    void signUpThenLogin_data();
    void signUpThenLogin();
    void refusalsAreMessages_data();
    void refusalsAreMessages();
    void accountsSurviveRestart();
    void damagedAccountsFileIsLeftAlone();
    void planPage_data();
    void planPage();
    void planPageScript();
    void dateHeaderOnEveryReply_data();
    void dateHeaderOnEveryReply();
    void portTaken_data();
    void portTaken();
    void commandLine_data();
    void commandLine();

private:
    std::unique_ptr<QProcess> start(quint16 port, const QString &dataFolder);
    bool startService();
    void stopService();
    Reply send(const QByteArray &method, const QByteArray &target, const QByteArray &body = {},
               const QList<QPair<QByteArray, QByteArray>> &headers = {});
    Reply get(const QByteArray &target) { return send("GET", target); }
    // Sends the target byte for byte (Qt folds a leading "//" into "/").
    Reply sendExact(const QByteArray &method, const QByteArray &target, const QByteArray &body);
    QByteArray signUp(const QByteArray &user, const QByteArray &password,
                      const QByteArray &extra = "&pt=js&s=player1&e=a@b.cn");
    QByteArray login(const QByteArray &user, const QByteArray &password);

    // One manager for every request of a test. accountsSurviveRestart also uses it directly.
    QNetworkAccessManager m_network;
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<QProcess> m_service;
    // Chosen once in init and reused when accountsSurviveRestart starts the service again on the
    // same data.
    quint16 m_port = 0;
};

// --- fixture -------------------------------------------------------------

std::unique_ptr<QProcess> VendorServiceTest::start(quint16 port, const QString &dataFolder)
{
    // start waits only for the launch, not for listening. startService polls for a listening port,
    // while damagedAccountsFileIsLeftAlone and portTaken wait for the process to exit.
    auto process = std::make_unique<QProcess>();
    process->start(
        QStringLiteral(VENDOR_SERVICE_PATH),
        {QStringLiteral("--port"), QString::number(port), QStringLiteral("--data"), dataFolder});
    // The result is ignored: a launch failure shows up later as a process that is not Running, or
    // one that ends with the wrong code.
    process->waitForStarted(kWaitMs);
    return process;
}

// Tries to connect for up to 200 ms, then pauses 20 ms between tries, all within kWaitMs. It gives
// up as soon as the process stops running, for example after exiting because the port was taken.
bool VendorServiceTest::startService()
{
    m_service = start(m_port, m_data->path());
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kWaitMs && m_service->state() == QProcess::Running) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        if (probe.waitForConnected(200))
            return true;
        QTest::qWait(20);
    }
    return false;
}

void VendorServiceTest::stopService()
{
    if (!m_service)
        return;
    // terminate comes first, and kill only if the process has not ended within kWaitMs.
    // accountsSurviveRestart then expects the normal exit with code 0.
    m_service->terminate();
    if (!m_service->waitForFinished(kWaitMs)) {
        m_service->kill();
        m_service->waitForFinished(kWaitMs);
    }
}

void VendorServiceTest::init()
{
    m_data = std::make_unique<QTemporaryDir>();
    QVERIFY(m_data->isValid());
    // Each test listens on its own port, chosen before the service starts.
    m_port = freePort();
    QVERIFY(m_port != 0);
    QVERIFY2(startService(), "the service did not start listening");
}

void VendorServiceTest::cleanup()
{
    // The process is stopped before the temporary data folder is deleted.
    stopService();
    m_service.reset();
    m_data.reset();
}

Reply VendorServiceTest::send(const QByteArray &method, const QByteArray &target,
                              const QByteArray &body,
                              const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QNetworkRequest request(
        QUrl::fromEncoded("http://127.0.0.1:" + QByteArray::number(m_port) + target));
    // AlwaysNetwork keeps Qt's cache out of the way, so every call reaches the service.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    for (const auto &header : headers)
        request.setRawHeader(header.first, header.second);
    // Only a non-empty body is sent as a form. Bodyless requests carry no Content-Type.
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = m_network.sendCustomRequest(request, method, body);

    // A local event loop waits up to kWaitMs. A reply still open after that is aborted, so a
    // silent service yields status 0 and an error instead of a blocked test.
    QEventLoop loop;
    QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not emit finished again, so the loop is skipped in
    // that case.
    if (!reply->isFinished())
        loop.exec();
    if (!reply->isFinished())
        reply->abort();

    Reply result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.date = reply->rawHeader("Date");
    result.error = reply->error();
    reply->deleteLater();
    return result;
}

Reply VendorServiceTest::sendExact(const QByteArray &method, const QByteArray &target,
                                   const QByteArray &body)
{
    httplib::Client client("127.0.0.1", m_port);
    // httplib takes whole seconds: kWaitMs of 5000 gives 5 s both for connecting and for reading.
    client.set_connection_timeout(kWaitMs / 1000);
    client.set_read_timeout(kWaitMs / 1000);
    // Only POST sends a body. Every other method goes out as GET.
    const httplib::Result result =
        method == "POST"
            ? client.Post(target.constData(), body.constData(), std::size_t(body.size()),
                          "application/x-www-form-urlencoded")
            : client.Get(target.constData());
    Reply reply;
    // No reply at all, refused or timed out, becomes status 0 with an error, as in send.
    if (!result) {
        reply.error = QNetworkReply::UnknownNetworkError;
        return reply;
    }
    reply.status = result->status;
    reply.body = QByteArray::fromStdString(result->body);
    reply.date = QByteArray::fromStdString(result->get_header_value("Date"));
    return reply;
}

// The query is built by plain concatenation. user, password and extra must already be
// percent-encoded as the client sends them, because nothing here encodes them.
QByteArray VendorServiceTest::signUp(const QByteArray &user, const QByteArray &password,
                                     const QByteArray &extra)
{
    return get("/spcenter/taviksso.php?a=reg&u=" + user + "&p=" + password + extra +
               "&code=yydkw_ugrixrsw&mac=00-1A-2B-3C-4D-5E&hash=0123456789ABCDEF")
        .body;
}

// Only the body is returned, so callers judge a login by its text alone.
QByteArray VendorServiceTest::login(const QByteArray &user, const QByteArray &password)
{
    return get("/spcenter/taviksso.php?a=login_2016&u=" + user + "&p=" + password +
               "&hash=0123456789ABCDEF&code=yydkw_ugrixrsw&ver=v1.6|(20170508)|")
        .body;
}

// --- service information ---------------------------------------------------

void VendorServiceTest::serviceInformation_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("exact");

    const QByteArray path = "//spcenter/caieventhandle.php";
    // The same request goes through both senders. The service must answer whether or not the
    // leading double slash survives.
    QTest::newRow("POST, double slash") << QByteArray("POST") << path << kInfoQuery << true;
    QTest::newRow("POST through Qt, slashes folded")
        << QByteArray("POST") << path << kInfoQuery << false;
    QTest::newRow("GET, double slash") << QByteArray("GET") << path << QByteArray() << true;
    // path.mid(1) drops one slash to give the single-slash form. GET requests carry the query in
    // the target only.
    QTest::newRow("GET, single slash") << QByteArray("GET") << path.mid(1) << QByteArray() << true;
}

void VendorServiceTest::serviceInformation()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QFETCH(bool, exact);

    const Reply reply =
        exact ? sendExact(method, path + kInfoQuery, body) : send(method, path + kInfoQuery, body);
    QCOMPARE(reply.status, 200);

    // The address is written with escaped slashes and keeps both markers.
    const QByteArray port = QByteArray::number(m_port);
    // The raw JSON text is checked, because parsing would hide whether the slashes were escaped.
    // The port is the one this test's service listens on.
    QVERIFY2(reply.body.contains("\"shop_url\":\"http:\\/\\/127.0.0.1:" + port +
                                 "\\/plan?u={ACC}&p={PASS}\""),
             reply.body.constData());

    QJsonParseError error;
    const QJsonObject info = QJsonDocument::fromJson(reply.body, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    // Each of the three keys must be a string, neither missing nor null.
    for (const char *key : {"shop_url", "new_ver_desc", "annouce"})
        QVERIFY2(info.value(QLatin1String(key)).isString(), key);
    QVERIFY(
        info.value(QLatin1String("annouce")).toString().contains(QRegularExpression("\\p{Han}")));

    // The platform list read the client's way: items at ",", name|value,
    // blanks dropped from the names; one item has a blank after its comma.
    const QString platforms = info.value(QLatin1String("new_ver_desc")).toString();
    QStringList names, values;
    bool blankAfterComma = false;
    // Worked: an item "甲|1" gives name 甲 and value 1. An item " 乙|2" sets blankAfterComma, and its
    // name loses the blank.
    for (const QString &item : platforms.split(QLatin1Char(','))) {
        const QStringList fields = item.split(QLatin1Char('|'));
        // Exactly one | in each item.
        QCOMPARE(fields.size(), 2);
        names << QString(fields[0]).remove(QLatin1Char(' '));
        values << fields[1];
        blankAfterComma = blankAfterComma || item.startsWith(QLatin1Char(' '));
    }
    QVERIFY(blankAfterComma);
    QVERIFY(names.size() >= 2);
    for (const QString &name : names)
        QVERIFY2(name.contains(QRegularExpression("^\\p{Han}+$")), qPrintable(name));
    // No item may have an empty value.
    QVERIFY(!values.contains(QString()));

    // Before any login the client opens the address with the markers removed.
    const QString planUrl = info.value(QLatin1String("shop_url")).toString();
    QCOMPARE(planUrl, QStringLiteral("http://127.0.0.1:%1/plan?u={ACC}&p={PASS}").arg(m_port));
    // The path of the address is /plan, so the page is asked for as /plan?u=&p=, with both markers
    // emptied.
    const QByteArray planPath = QUrl(planUrl).path().toUtf8() + "?u=&p=";
    const Reply page = get(planPath);
    QCOMPARE(page.status, 200);
    // The page is the same not-signed-in page that planPage's rows without a valid account show.
    QVERIFY(QString::fromUtf8(page.body).contains(QStringLiteral("请先登录软件账号")));
}

void VendorServiceTest::unknownActIsJsonError()
{
    // The act value goes both in the target and in the body, and in neither does it name a known
    // action.
    const Reply reply = send("POST", "//spcenter/caieventhandle.php?act=nothing", "?act=nothing");
    // A 400 with a JSON error, and no service information keys mixed in.
    QCOMPARE(reply.status, 400);
    const QJsonObject error = QJsonDocument::fromJson(reply.body).object();
    QVERIFY(error.value(QLatin1String("error")).isString());
    QVERIFY(!error.contains(QLatin1String("shop_url")));
}

// --- accounts --------------------------------------------------------------

void VendorServiceTest::signUpThenLogin_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QByteArray>("loginPassword");

    const QByteArray fields = "&pt=js&s=player1&e=a@b.cn";
    QTest::newRow("ascii") << QByteArray("alice") << QByteArray("secret") << fields
                           << QByteArray("secret");
    QTest::newRow("GBK account and password")
        << kLiSiGbk << kMiMaGbk << QByteArray("&pt=xpj&s=%C0%EE&e=li@si.cn") << kMiMaGbk;
    // An empty pt still counts as complete, while the refusal rows show that a missing s or e does
    // not.
    QTest::newRow("empty platform") << QByteArray("carol") << QByteArray("pw")
                                    << QByteArray("&pt=&s=c1&e=c@d.cn") << QByteArray("pw");
    // The client does not form-encode: a "+" is a plus sign, not a blank.
    QTest::newRow("plus sign in password")
        << QByteArray("dave") << QByteArray("a+b") << fields << QByteArray("a%2Bb");
}

void VendorServiceTest::signUpThenLogin()
{
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, extra);
    QFETCH(QByteArray, loginPassword);

    QCOMPARE(signUp(user, password, extra), QByteArray("ok"));
    const QByteArray reply = login(user, loginPassword);
    // Success here means the reply holds ok and a | separator, as in the ok|1 that
    // accountsSurviveRestart expects.
    QVERIFY2(reply.contains("ok") && reply.contains('|'), reply.constData());
}

void VendorServiceTest::refusalsAreMessages_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QString>("message");

    const QString wrong = QStringLiteral("账号或密码错误[br]请检查后重试");
    const QString missing =
        QStringLiteral("注册信息不完整[br]请填写账号、密码、邮箱和彩票平台账号");
    const QString taken = QStringLiteral("该账号已被注册[br]请换一个账号");
    // Sign-up rows share action, platform, code, mac and hash. Each row varies u, p, s and e.
    const QByteArray reg = "a=reg&pt=js&code=c&mac=m&hash=h";

    QTest::newRow("login, wrong password") << QByteArray("a=login_2016&u=alice&p=nope") << wrong;
    QTest::newRow("login, unknown account") << QByteArray("a=login_2016&u=bob&p=secret") << wrong;
    // The account signed up through its GBK bytes and asked for through its UTF-8 bytes matches
    // nothing.
    QTest::newRow("login, GBK account sent as UTF-8")
        << QByteArray("a=login_2016&u=" + kZhangSanUtf8 + "&p=" + kMiMaGbk) << wrong;
    QTest::newRow("login, demo account, wrong password")
        << QByteArray("a=login_2016&u=demo&p=nope") << wrong;
    // An empty password gets its own message, apart from a wrong one.
    QTest::newRow("login, no password") << QByteArray("a=login_2016&u=alice&p=")
                                        << QStringLiteral("请输入账号和密码[br]然后再登录");
    QTest::newRow("sign-up, no account") << reg + "&u=&p=x&s=y&e=a@b.cn" << missing;
    // %20%20 is two blanks, and a password made only of blanks counts as missing.
    QTest::newRow("sign-up, blank password") << reg + "&u=x&p=%20%20&s=y&e=a@b.cn" << missing;
    QTest::newRow("sign-up, no platform account") << reg + "&u=x&p=x&e=a@b.cn" << missing;
    QTest::newRow("sign-up, no e-mail") << reg + "&u=x&p=x&s=y&e=" << missing;
    QTest::newRow("sign-up, account taken") << reg + "&u=alice&p=x&s=y&e=a@b.cn" << taken;
    // demo is refused as taken although it never signed up in this test.
    QTest::newRow("sign-up, demo account") << reg + "&u=demo&p=x&s=y&e=a@b.cn" << taken;
    QTest::newRow("sign-up, GBK account taken")
        << reg + "&u=" + kZhangSanGbk + "&p=x&s=y&e=a@b.cn" << taken;
    // The client takes any reply with "ok" in it for success: the refusal
    // must not echo an account name that holds those letters.
    QTest::newRow("sign-up, taken account containing ok")
        << reg + "&u=okami&p=x&s=y&e=a@b.cn" << taken;
    QTest::newRow("sign-up, e-mail without @")
        << reg + "&u=x&p=x&s=y&e=@" << QStringLiteral("邮箱格式不正确[br]请重新填写");
    // 65 characters is one over 64.
    QTest::newRow("sign-up, account too long")
        << reg + "&u=" + QByteArray(65, 'x') + "&p=x&s=y&e=a@b.cn"
        << QStringLiteral("注册信息过长[br]每一项不能超过64个字符");
    // %D5 alone is only the first byte of kZhangSanGbk, an incomplete character.
    QTest::newRow("sign-up, broken GBK bytes")
        << reg + "&u=%D5&p=x&s=y&e=a@b.cn"
        << QStringLiteral("注册信息含有无法识别的字符[br]请修改后重试");
    // Any value of a other than reg and login_2016 gets this message.
    QTest::newRow("unknown action") << QByteArray("a=delete&u=alice&p=secret")
                                    << QStringLiteral("不支持的请求[br]请更新软件后重试");
}

void VendorServiceTest::refusalsAreMessages()
{
    QFETCH(QByteArray, query);
    QFETCH(QString, message);

    // The refusal rows collide with these accounts: alice for the wrong password and taken rows,
    // the GBK account for its taken and UTF-8 rows, and okami for the row whose name contains ok.
    QCOMPARE(signUp("alice", "secret"), QByteArray("ok"));
    QCOMPARE(signUp(kZhangSanGbk, kMiMaGbk), QByteArray("ok"));
    QCOMPARE(signUp("okami", "x1"), QByteArray("ok"));

    const Reply reply = get("/spcenter/taviksso.php?" + query);
    QCOMPARE(reply.status, 200); // any other status keeps the client waiting
    QCOMPARE(QString::fromUtf8(reply.body), message);
    QVERIFY(!reply.body.contains("ok"));
}

void VendorServiceTest::accountsSurviveRestart()
{
    // Sign-ups arriving together must all reach the file.
    QList<QNetworkReply *> replies;
    // All twelve requests are queued before any reply is awaited, so the service gets them close
    // together.
    for (int i = 0; i < 12; ++i) {
        const QUrl url = QUrl::fromEncoded("http://127.0.0.1:" + QByteArray::number(m_port) +
                                           "/spcenter/taviksso.php?a=reg&u=user" +
                                           QByteArray::number(i) + "&p=pw&pt=js&s=s&e=a@b.cn");
        replies << m_network.get(QNetworkRequest(url));
    }
    for (QNetworkReply *reply : replies) {
        if (!reply->isFinished())
            QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, kWaitMs));
        QCOMPARE(reply->readAll(), QByteArray("ok"));
        reply->deleteLater();
    }
    // A GBK account whose password must not appear in the file as written.
    QCOMPARE(signUp(kZhangSanGbk, "clear-text-pw"), QByteArray("ok"));

    stopService();
    // After terminate the service must end normally with code 0.
    QCOMPARE(m_service->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_service->exitCode(), 0);

    QFile file(m_data->filePath(QStringLiteral("accounts.json")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    // The GBK account is stored in the file as UTF-8 text.
    QVERIFY(saved.contains(QStringLiteral("张三").toUtf8()));
    QVERIFY(!saved.contains("clear-text-pw"));
    // The demo account is built in, never saved.
    QVERIFY(!saved.contains("\"demo\""));

    // The service restarts on the same port and data folder and has to read the saved accounts.
    QVERIFY(startService());
    for (int i = 0; i < 12; ++i)
        QCOMPARE(login("user" + QByteArray::number(i), "pw"), QByteArray("ok|1"));
    QCOMPARE(login("demo", "demo"), QByteArray("ok|1"));
    QCOMPARE(login(kZhangSanGbk, "clear-text-pw"), QByteArray("ok|1"));
    // The restarted service still finds user3 taken, so the accounts were loaded for sign-up as
    // well as for login.
    QCOMPARE(signUp("user3", "other"), QStringLiteral("该账号已被注册[br]请换一个账号").toUtf8());
}

void VendorServiceTest::damagedAccountsFileIsLeftAlone()
{
    // The fixture's service is stopped first, so only the new process reads the damaged file and
    // the port is free for it.
    stopService();
    const QString path = m_data->filePath(QStringLiteral("accounts.json"));
    // Cut off in the middle of an object, so it is not valid JSON.
    const QByteArray damaged = "{\"accounts\": [ {\"account\": \"alice\", ";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(damaged);
    file.close();

    auto process = start(m_port, m_data->path());
    QVERIFY(process->waitForFinished(kWaitMs));
    // Exit code 1 and a message naming the file: the service does not start on a file it cannot
    // read.
    QCOMPARE(process->exitCode(), 1);
    QVERIFY(process->readAllStandardError().contains("accounts.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file is left byte for byte as it was written.
    QCOMPARE(file.readAll(), damaged);
}

// --- plan page -------------------------------------------------------------

void VendorServiceTest::planPage_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("shown");

    QTest::newRow("ascii account")
        << QByteArray("u=alice&p=secret") << true << QStringLiteral("当前账号：alice");
    QTest::newRow("GBK account") << QByteArray("u=" + kZhangSanGbk + "&p=" + kMiMaGbk) << true
                                 << QStringLiteral("当前账号：张三");
    // Values are read as GBK only, like the services this one stands for: an
    // address in UTF-8 names another account.
    QTest::newRow("GBK account, UTF-8 address")
        << QByteArray("u=" + kZhangSanUtf8 + "&p=%E5%AF%86%E7%A0%81") << false
        << QStringLiteral("请先登录软件账号");
    // %3C and %3E are < and >, so the name must be shown escaped, never as markup.
    QTest::newRow("markup in account name")
        << QByteArray("u=%3Cb%3Ex&p=pw") << true << QStringLiteral("当前账号：&lt;b&gt;x");
    // The address as the client opens it before any login.
    QTest::newRow("markers removed")
        << QByteArray("u=&p=") << false << QStringLiteral("请先登录软件账号");
    QTest::newRow("no query") << QByteArray() << false << QStringLiteral("请先登录软件账号");
    QTest::newRow("demo account") << QByteArray("u=demo&p=demo") << true
                                  << QStringLiteral("当前账号：demo");
    QTest::newRow("wrong password")
        << QByteArray("u=alice&p=nope") << false << QStringLiteral("请先登录软件账号");
}

void VendorServiceTest::planPage()
{
    QFETCH(QByteArray, query);
    QFETCH(bool, signedIn);
    QFETCH(QString, shown);

    QCOMPARE(signUp("alice", "secret"), QByteArray("ok"));
    QCOMPARE(signUp(kZhangSanGbk, kMiMaGbk), QByteArray("ok"));
    // Signs up the markup account so that its row has an account to show.
    QCOMPARE(signUp("%3Cb%3Ex", "pw"), QByteArray("ok"));

    const Reply reply = get("/plan" + (query.isEmpty() ? QByteArray() : "?" + query));
    QCOMPARE(reply.status, 200);
    const QString page = QString::fromUtf8(reply.body);
    QVERIFY2(page.contains(shown), qPrintable(page));
    // tzNums appears only on a signed-in page.
    QCOMPARE(page.contains(QStringLiteral("tzNums")), signedIn);
    // No row, signed in or not, may show the name unescaped.
    QVERIFY(!page.contains(QStringLiteral("<b>x")));
}

// The page script in a real browser: the interface the client reads, and the
// issue following the clock on its own.
void VendorServiceTest::planPageScript()
{
    QCOMPARE(signUp("alice", "secret"), QByteArray("ok"));

    QWebEngineProfile profile; // off the record
    QWebEnginePage page(&profile);
    QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
    // Together with after, this bounds the moment the page read its clock. A five-minute boundary
    // may fall between them, which is why either issue is accepted.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    page.load(QUrl(QStringLiteral("http://127.0.0.1:%1/plan?u=alice&p=secret").arg(m_port)));
    QVERIFY(loaded.wait(20000));
    QVERIFY(loaded.first().first().toBool());
    const QDateTime after = QDateTime::currentDateTimeUtc();

    const auto evaluate = [&page](const QString &script) {
        return pageValue(&page, script, kWaitMs);
    };
    // Reads the page's globals as one JSON string, and typeof tells whether both copy functions
    // exist.
    const auto globals = [&] {
        return QJsonDocument::fromJson(
                   evaluate(QStringLiteral(
                                "JSON.stringify({iss: window.tzIss, nums: window.tzNums,"
                                " plan: window.tzPlan, codes: typeof window.tavikMain.codesCopy,"
                                " planCopy: typeof window.tavikMain.planCopy})"))
                       .toString()
                       .toUtf8())
            .object();
    };

    const QJsonObject first = globals();
    const QString issue = first.value(QLatin1String("iss")).toString();
    QVERIFY2(issue == issueAt(before) || issue == issueAt(after), qPrintable(issue));
    const QString numbers = first.value(QLatin1String("nums")).toString();
    // Five numbers, each from 01 to 10, separated by blanks. The set size below also requires all
    // five to differ.
    QVERIFY2(numbers.contains(QRegularExpression("^(0[1-9]|10)( (0[1-9]|10)){4}$")),
             qPrintable(numbers));
    const QStringList cars = numbers.split(QLatin1Char(' '));
    QCOMPARE(QSet<QString>(cars.begin(), cars.end()).size(), 5);
    const QString plan = first.value(QLatin1String("plan")).toString();
    // At least two line breaks in the plan.
    QVERIFY(plan.count(QLatin1Char('\n')) >= 2);
    QVERIFY(plan.contains(numbers));
    QCOMPARE(first.value(QLatin1String("codes")).toString(), QStringLiteral("function"));
    QCOMPARE(first.value(QLatin1String("planCopy")).toString(), QStringLiteral("function"));

    // The client calls the copy functions with the global object as this.
    evaluate(QStringLiteral("(function(){tavikMain.codesCopy.call(this);})()"));
    evaluate(QStringLiteral("(function(){tavikMain.planCopy.call(this);})()"));
    // After one call of each copy function, codesCopied and planCopied must both read 1.
    QCOMPARE(
        evaluate(QStringLiteral("tavikMain.codesCopied + ',' + tavikMain.planCopied")).toString(),
        QStringLiteral("1,1"));
    QVERIFY(evaluate(QStringLiteral("document.getElementById('note').textContent"))
                .toString()
                .contains(QStringLiteral("已复制")));

    // Five minutes later by the page's clock the next issue is shown.
    evaluate(QStringLiteral(
        "(function(){var real = Date.now; Date.now = function(){return real() + 300000;};})()"));
    // Date.now now runs five minutes ahead. The page is polled for up to 3 s until its issue
    // matches the one five minutes past the test's own clock, which shows the page moves to the
    // next issue without a reload.
    QString next;
    const bool advanced = QTest::qWaitFor(
        [&] {
            next = globals().value(QLatin1String("iss")).toString();
            return next == issueAt(QDateTime::currentDateTimeUtc().addSecs(300));
        },
        3000);
    QVERIFY2(advanced, qPrintable(next));
    // mid(9) drops the nine characters of the yyyyMMdd- prefix and keeps the three-digit number
    // with 期, which the plan must name.
    QVERIFY(globals().value(QLatin1String("plan")).toString().contains(next.mid(9)));
}

// --- HTTP basics -----------------------------------------------------------

void VendorServiceTest::dateHeaderOnEveryReply_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");

    QTest::newRow("root, as the clock asks") << QByteArray("GET") << QByteArray("/") << 200;
    QTest::newRow("service information")
        << QByteArray("POST") << "//spcenter/caieventhandle.php" + kInfoQuery << 200;
    QTest::newRow("unknown act") << QByteArray("GET")
                                 << QByteArray("/spcenter/caieventhandle.php?act=x") << 400;
    QTest::newRow("login") << QByteArray("GET")
                           << QByteArray("/spcenter/taviksso.php?a=login_2016&u=x&p=y") << 200;
    QTest::newRow("plan page") << QByteArray("GET") << QByteArray("/plan") << 200;
    QTest::newRow("other path") << QByteArray("GET") << QByteArray("/any/where.html") << 200;
    QTest::newRow("HEAD") << QByteArray("HEAD") << QByteArray("/") << 200;
    // PUT has no handler and gets 404, still with a Date header.
    QTest::newRow("method without handler") << QByteArray("PUT") << QByteArray("/") << 404;
    // An unknown method is a bad request, yet its reply is dated too.
    QTest::newRow("unknown method") << QByteArray("BREW") << QByteArray("/") << 400;
}

void VendorServiceTest::dateHeaderOnEveryReply()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(int, status);

    // The request headers of the client's clock.
    const QList<QPair<QByteArray, QByteArray>> headers = {
        {"If-Modified-Since", "0"}, {"Cache-Control", "no-cache"}, {"Connection", "close"}};
    const QDateTime before = QDateTime::currentDateTimeUtc();
    // Only POST gets a body, the service information query.
    const Reply reply = send(method, target, method == "POST" ? kInfoQuery : QByteArray(), headers);
    const QDateTime after = QDateTime::currentDateTimeUtc();
    QCOMPARE(reply.status, status);

    QStringList expected;
    // The Date header has whole seconds, so every second from before, its milliseconds cut off,
    // through after is accepted. Worked: before at 10:00:00.700 and after at 10:00:01.100 accept
    // 10:00:00 and 10:00:01.
    for (QDateTime t = before.addMSecs(-before.time().msec()); t <= after; t = t.addSecs(1))
        expected << httpDate(t);
    QVERIFY2(expected.contains(QString::fromLatin1(reply.date)),
             qPrintable(QString::fromLatin1(reply.date) + " vs " + expected.join(" | ")));
}

void VendorServiceTest::portTaken_data()
{
    QTest::addColumn<bool>("byAnotherService");
    QTest::newRow("by a second service") << true;
    QTest::newRow("by another program") << false;
}

void VendorServiceTest::portTaken()
{
    QFETCH(bool, byAnotherService);

    QTcpServer other;
    quint16 port = m_port; // held by the service of the fixture
    if (!byAnotherService) {
        // Port 0 lets the system choose, and this QTcpServer holds that port for the rest of the
        // test.
        QVERIFY(other.listen(QHostAddress::LocalHost, 0));
        port = other.serverPort();
    }
    QTemporaryDir data;
    // A second process with its own data folder, so only the port clashes.
    auto process = start(port, data.path());
    QVERIFY(process->waitForFinished(kWaitMs));
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    // A normal exit with code 1, not a crash.
    QCOMPARE(process->exitCode(), 1);
    const QByteArray message = process->readAllStandardError();
    QVERIFY2(message.contains("127.0.0.1:" + QByteArray::number(port)) &&
                 message.contains("already in use"),
             message.constData());
}

void VendorServiceTest::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("shown");

    // Help exits 0. Every bad argument exits 2, and the output names the option at fault.
    QTest::newRow("help") << QStringList{"--help"} << 0 << QByteArray("--data DIR");
    QTest::newRow("port zero") << QStringList{"--port", "0"} << 2 << QByteArray("--port");
    QTest::newRow("port not a number") << QStringList{"--port=80a"} << 2 << QByteArray("--port");
    QTest::newRow("port missing") << QStringList{"--port"} << 2 << QByteArray("--port");
    QTest::newRow("unknown option") << QStringList{"--fast"} << 2 << QByteArray("--fast");
}

void VendorServiceTest::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, shown);

    QProcess process;
    process.start(QStringLiteral(VENDOR_SERVICE_PATH), arguments);
    QVERIFY(process.waitForFinished(kWaitMs));
    QCOMPARE(process.exitCode(), exitCode);
    // Both streams are joined, so the text is found whichever stream it went to.
    const QByteArray output = process.readAllStandardOutput() + process.readAllStandardError();
    QVERIFY2(output.contains(shown), output.constData());
}

} // namespace marovi::test

MAROVI_TEST_MAIN(marovi::test::VendorServiceTest)
#include "tst_vendorservice.moc"
