// The account service without any widget: the login and sign-up requests it
// sends to a scripted vendor service, how it judges their replies, and the
// saving of a login.
#include "account/accountservice.h"
#include "settings/appconfig.h"
#include "settings/distributorcode.h"
#include "settings/ini.h"
#include "settings/settingslocation.h"
#include "settings/settingsstore.h"
#include "support/httpserver.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

using namespace marovi;
using namespace std::chrono_literals;
using test::ScriptedHttpServer;
using test::ScriptedResponse;

namespace {

// Every login and sign-up request goes to this path. accountRequests filters the server's recorded
// requests by it, and setAccountReply scripts the reply for it alone.
const QByteArray kAccountPath = "/spcenter/taviksso.php";
// The INI section where an accepted login's account and password are written. The checks read it
// back with ini::readValue.
const QString kLoginSection = QStringLiteral("vip_user_info");

// The service over a configuration that points at the scripted service,
// with a known machine identity.
struct ServiceFixture {
    // Members are built in declaration order, so config is loaded before settings and code are
    // made from config.settings, and the service gets pointers to the settings, code and http
    // members. The body then overwrites the service address and machine identity. The request
    // checks expect this hash and identifier, so these later changes are what the service uses.
    ServiceFixture(const QString &folder, const QString &serviceUrl,
                   std::chrono::milliseconds responseLimit)
        : config(AppConfig::load(folder)), settings(config.settings), code(config.settings),
          service(config, &settings, &code, &http, responseLimit)
    {
        config.serviceBaseUrl = serviceUrl;
        config.machineHash = QStringLiteral("E10ADC3949BA59ABBE56E057F20F883E");
        config.machineIdentifier = QStringLiteral("00:1A:2B:3C:4D:5E");
    }

    // Logs in and waits for the service's one answer.
    bool logIn(const QString &account, const QString &password)
    {
        // Both spies exist before logIn is called, so an answer emitted while logIn is still
        // running is caught too.
        QSignalSpy accepted(&service, &AccountService::loggedIn);
        QSignalSpy refused(&service, &AccountService::loginRefused);
        service.logIn(account, password);
        // Returns true as soon as either signal has arrived. It returns false after 5000 ms with
        // neither, and callers wrap it in QVERIFY.
        return QTest::qWaitFor([&] { return !accepted.isEmpty() || !refused.isEmpty(); }, 5000);
    }

    // The order of these members matters. The initialiser list reads config.settings and takes
    // &settings, &code and &http, so service must stay last and config first.
    AppConfig config;
    SettingsStore settings;
    DistributorCode code;
    HttpClient http;
    AccountService service;
};

} // namespace

class AccountServiceTest : public QObject
{
    Q_OBJECT

private:
    // init replaces both the folder and the server before every test function and data row. A
    // settings file or recorded request from one row therefore never reaches the next.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<ScriptedHttpServer> m_server;

    // The file in the application folder's cfg/. A refused login or any sign-up must leave it
    // absent, and that is how the tests show nothing was saved.
    QString settingsPath() const { return m_folder->filePath(QStringLiteral("cfg/cfg.ini")); }

    // The default limit of 5000 ms is well above any scripted reply. loginWithoutAnswer passes 300
    // ms so that the limit runs out before the 1000 ms silence ends.
    std::unique_ptr<ServiceFixture> makeService(std::chrono::milliseconds responseLimit = 5000ms)
    {
        return std::make_unique<ServiceFixture>(m_folder->path(),
                                                m_server->url(QStringLiteral("/")), responseLimit);
    }

    // Status 200 unless given. Any other path keeps whatever the scripted server answers by
    // default.
    void setAccountReply(const QByteArray &body, int status = 200)
    {
        m_server->setResponse(kAccountPath, ScriptedResponse::text(body, status));
    }

    // Keeps the recorded order but drops requests to other paths, so the counts below see only
    // account requests.
    QList<test::RecordedRequest> accountRequests() const
    {
        QList<test::RecordedRequest> found;
        for (const auto &request : m_server->requests()) {
            if (request.path == kAccountPath)
                found.append(request);
        }
        return found;
    }

private slots:
    // cfg/ is made but cfg.ini is not. The file's existence after a test therefore means something
    // wrote it.
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("cfg")));
        m_server = std::make_unique<ScriptedHttpServer>();
    }

    // The server goes before the folder, the reverse of creation.
    void cleanup()
    {
        m_server.reset();
        m_folder.reset();
    }

    void login_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        // When refusal is set, it is the exact text loginRefused must carry.
        QTest::addColumn<QString>("refusal"); // empty: accepted
        QTest::newRow("accepted") << QByteArray("ok|1") << 200 << "";
        // The reply holds "ok" only inside "token", so it is not a success. The whole reply
        // becomes the refusal text.
        QTest::newRow("ok inside a word") << QByteArray("token expired|please log in again") << 200
                                          << "token expired|please log in again";
        // A success text under status 500 is still refused, with the reply as its message.
        QTest::newRow("error status") << QByteArray("ok|1") << 500 << "ok|1";
        // The padded "null" is trimmed before being judged, so it counts as no answer and gets the
        // fixed failure text.
        QTest::newRow("null") << QByteArray(" null ") << 200 << QString::fromUtf8(kLoginFailed);
        // The "[br]" marker in the reply becomes CR LF in the refusal.
        QTest::newRow("two lines") << QByteArray("a[br]b") << 200 << "a\r\nb";
        // The whole text: cutting it to a readable size is the panel's.
        QTest::newRow("long reply") << QByteArray(10000, 'x') << 200 << QString(10000, u'x');
    }

    // Sent trimmed, saved as given when accepted, held trimmed; nothing of a
    // refused login is saved or held.
    void login()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(QString, refusal);
        setAccountReply(reply, status);
        auto s = makeService();
        QSignalSpy accepted(&s->service, &AccountService::loggedIn);
        QSignalSpy refused(&s->service, &AccountService::loginRefused);
        QSignalSpy ended(&s->service, &AccountService::requestEnded);
        // The padding shows the three forms: the request carries "abc" and "pw", the file keeps "
        // abc " and "pw ", and account() returns "abc".
        QVERIFY(s->logIn(QStringLiteral(" abc "), QStringLiteral("pw ")));

        QCOMPARE(accountRequests().size(), 1);
        // decodedTarget is compared after percent-decoding. The parameter order is fixed as a, u,
        // p, hash, code, ver, and ver is the version text, then the build date in parentheses,
        // each followed by a bar.
        QCOMPARE(accountRequests()[0].decodedTarget(),
                 kAccountPath + "?a=login_2016&u=abc&p=pw&hash=E10ADC3949BA59ABBE56E057F20F883E"
                                "&code=yydkw_ugrixrsw&ver=v1.6|(20170508)|");
        // requestEnded fires exactly once whatever the outcome, and its HttpResult carries the
        // scripted status.
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended[0].at(0).value<HttpResult>().status, status);
        const QString savedUser =
            ini::readValue(kLoginSection, QStringLiteral("login_user"), settingsPath());
        const QString savedPass =
            ini::readValue(kLoginSection, QStringLiteral("login_pass"), settingsPath());
        if (refusal.isEmpty()) {
            QCOMPARE(accepted.size(), 1);
            // loggedIn carries the trimmed pair, not the text as typed.
            QCOMPARE(accepted[0], (QVariantList{QStringLiteral("abc"), QStringLiteral("pw")}));
            QVERIFY(refused.isEmpty());
            QCOMPARE(savedUser, QStringLiteral(" abc "));
            QCOMPARE(savedPass, QStringLiteral("pw "));
            QCOMPARE(s->service.account(), QStringLiteral("abc"));
            QCOMPARE(s->service.password(), QStringLiteral("pw"));
        } else {
            QVERIFY(accepted.isEmpty());
            QCOMPARE(refused.size(), 1);
            QCOMPARE(refused[0].at(0).toString(), refusal);
            // A refusal does not even create cfg.ini, and the service holds no account or
            // password.
            QVERIFY(!QFile::exists(settingsPath()));
            QCOMPARE(s->service.account(), QString());
            QCOMPARE(s->service.password(), QString());
        }
    }

    void loginWithoutAnswer()
    {
        // The server stays silent for 1000 ms, longer than the 300 ms limit given below.
        m_server->setResponse(kAccountPath, ScriptedResponse::silence(1000));
        auto s = makeService(300ms);
        QSignalSpy refused(&s->service, &AccountService::loginRefused);
        QSignalSpy ended(&s->service, &AccountService::requestEnded);
        QVERIFY(s->logIn(QStringLiteral("abc"), QStringLiteral("pw")));
        QCOMPARE(refused.size(), 1);
        // A request that runs out of time is refused with the fixed login failure text, not with
        // any reply text.
        QCOMPARE(refused[0].at(0).toString(), QString::fromUtf8(kLoginFailed));
        QCOMPARE(ended.size(), 1);
        // The ended result reports an incomplete request, which the panels can tell apart from a
        // finished one.
        QVERIFY(!ended[0].at(0).value<HttpResult>().complete());
        QVERIFY(!QFile::exists(settingsPath()));
    }

    void signUp_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("refusal"); // empty: accepted
        // Unlike login, a bare "ok" is a successful sign-up.
        QTest::newRow("ok") << QByteArray("ok") << 200 << "";
        QTest::newRow("ok inside a word") << QByteArray("broken") << 200 << "broken";
        // An empty reply gets the fixed sign-up failure text, whereas "broken" and the 500 row are
        // refused with the reply itself.
        QTest::newRow("empty reply") << QByteArray() << 200 << QString::fromUtf8(kSignUpFailed);
        QTest::newRow("ok with an error status") << QByteArray("ok") << 500 << "ok";
    }

    // The values go out as given; an accepted sign-up hands them back, and
    // no sign-up touches the settings file.
    void signUp()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(QString, refusal);
        setAccountReply(reply, status);
        auto s = makeService();
        QSignalSpy accepted(&s->service, &AccountService::signedUp);
        QSignalSpy refused(&s->service, &AccountService::signUpRefused);
        QSignalSpy ended(&s->service, &AccountService::requestEnded);
        SignUpFields fields;
        fields.account = QStringLiteral("newbie");
        fields.password = QStringLiteral("p#&1");
        fields.platformValue = QStringLiteral("xpj");
        fields.platformAccount = QStringLiteral("player 1");
        fields.email = QStringLiteral("a@b.cn");
        s->service.signUp(fields);
        // signUp is called directly rather than through the fixture's helper. QTRY_COMPARE waits
        // until exactly one of the two answers has arrived.
        QTRY_COMPARE(accepted.size() + refused.size(), 1);

        QCOMPARE(accountRequests().size(), 1);
        // The values appear unescaped after decoding: "#", "&" and the space in "player 1" are
        // kept. The order is u, p, pt, s, code, mac, hash, e.
        QCOMPARE(accountRequests()[0].decodedTarget(),
                 kAccountPath + "?a=reg&u=newbie&p=p#&1&pt=xpj&s=player 1&code=yydkw_ugrixrsw"
                                "&mac=00:1A:2B:3C:4D:5E&hash=E10ADC3949BA59ABBE56E057F20F883E"
                                "&e=a@b.cn");
        QCOMPARE(ended.size(), 1);
        if (refusal.isEmpty()) {
            // signedUp hands back the account and password that were sent, for the panel to fill
            // into the login fields.
            QCOMPARE(accepted[0], (QVariantList{QStringLiteral("newbie"), QStringLiteral("p#&1")}));
        } else {
            QCOMPARE(refused[0].at(0).toString(), refusal);
        }
        // Neither outcome writes settings or sets the held account. Only a login does that.
        QVERIFY(!QFile::exists(settingsPath()));
        QCOMPARE(s->service.account(), QString());
    }

    void savedLogin_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        // No file at all gives two empty strings.
        QTest::newRow("no file") << QByteArray() << ""
                                 << "";
        QTest::newRow("both") << QByteArray("[vip_user_info]\nlogin_user=abc\nlogin_pass=pw\n")
                              << "abc"
                              << "pw";
        // Section and key names are matched without regard to case. A missing password key reads
        // as empty.
        QTest::newRow("account only") << QByteArray("[VIP_USER_INFO]\nLogin_User=abc\n") << "abc"
                                      << "";
    }

    void savedLogin()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, user);
        QFETCH(QString, password);
        // The "no file" row writes nothing, so savedLogin reads from an absent cfg.ini.
        if (!settings.isEmpty()) {
            QFile file(settingsPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(settings);
        }
        auto s = makeService();
        const SavedLogin saved = s->service.savedLogin();
        QCOMPARE(saved.account, user);
        QCOMPARE(saved.password, password);
    }

    // An installed copy saves the login in the user's own file and offers it
    // from there at the next start; the application folder's file is read
    // for what the user's file lacks and never written.
    void installedCopySavesTheLoginPerUser()
    {
        QFile shipped(settingsPath());
        QVERIFY(shipped.open(QIODevice::WriteOnly));
        // The shipped file holds only a distributor code, which must still be found through the
        // per-user location.
        shipped.write("[daili]\ncode=D1\n");
        shipped.close();
        // With these arguments the location is in the user's folder under the temporary folder, as
        // the reads of settings.file below confirm.
        const SettingsLocation settings = SettingsLocation::choose(
            m_folder->path(), false, m_folder->filePath(QStringLiteral("home/marovi")));
        setAccountReply("ok|1");

        auto s = makeService();
        // The service was given &s->settings, so assigning a new SettingsStore into that same
        // member moves the service to the per-user file.
        s->config.settings = settings;
        s->settings = SettingsStore(settings);
        QVERIFY(s->logIn(QStringLiteral("abc"), QStringLiteral("pw")));
        QCOMPARE(ini::readValue(kLoginSection, QStringLiteral("login_user"), settings.file),
                 QStringLiteral("abc"));
        QCOMPARE(ini::readValue(kLoginSection, QStringLiteral("login_pass"), settings.file),
                 QStringLiteral("pw"));
        // The application folder's cfg.ini gains no login section.
        QCOMPARE(ini::readValue(kLoginSection, QStringLiteral("login_user"), settingsPath()),
                 QString());

        // A second fixture stands for the next start. It reads the login from the user's file,
        // while DistributorCode over the same location still finds D1 in the shipped file.
        auto next = makeService();
        next->config.settings = settings;
        next->settings = SettingsStore(settings);
        QCOMPARE(next->service.savedLogin().account, QStringLiteral("abc"));
        QCOMPARE(next->service.savedLogin().password, QStringLiteral("pw"));
        QCOMPARE(DistributorCode(settings).read(), QStringLiteral("D1"));
    }

    // A login that cannot be saved still logs in, and the user is told,
    // once, that it will not be remembered.
    void loginThatCannotBeSaved_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("saved");
        QTest::newRow("saved per user") << "" << true;
        QTest::newRow("portable, a folder in place of cfg.ini") << "portable folder" << true;
        QTest::newRow("the user's file is a folder") << "user folder" << false;
        QTest::newRow("the settings folder cannot be made") << "proc" << false;
        QTest::newRow("the user's file links to another user's file") << "foreign link" << false;
    }

    void loginThatCannotBeSaved()
    {
        QFETCH(QString, setup);
        QFETCH(bool, saved);
        const QString user = m_folder->filePath(QStringLiteral("home/marovi"));
        // A folder where cfg.ini belongs makes the application folder unwritable. The login then
        // goes to the user's file and is still saved.
        if (setup == QLatin1String("portable folder")) {
            QVERIFY(QDir().mkdir(settingsPath()));
            QVERIFY(!canWriteSettings(m_folder->path()));
        }
        if (setup == QLatin1String("user folder"))
            QVERIFY(QDir().mkpath(user + QStringLiteral("/cfg.ini")));
        // The user's cfg.ini is a symbolic link to a file that is then given to another owner.
        if (setup == QLatin1String("foreign link")) {
            const QString other = m_folder->filePath(QStringLiteral("other.ini"));
            QFile file(other);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            QVERIFY(QDir().mkpath(user));
            QVERIFY(QFile::link(other, user + QStringLiteral("/cfg.ini")));
            // Changing a file's owner needs the superuser. Without it the row is skipped rather
            // than failed.
            if (::chown(QFile::encodeName(other).constData(), 65534, 65534) != 0)
                QSKIP("making a file of another user needs the superuser");
        }
        // The application folder takes the file in none of these.
        const SettingsLocation settings = SettingsLocation::choose(
            m_folder->path(), false,
            setup == QLatin1String("proc") ? QStringLiteral("/proc/x/marovi") : user);
        // Every row, the portable-looking one included, ends on a per-user location.
        QVERIFY(!settings.isPortable());
        setAccountReply("ok|1");

        auto s = makeService();
        s->config.settings = settings;
        s->settings = SettingsStore(settings);
        QSignalSpy loggedIn(&s->service, &AccountService::loggedIn);
        QSignalSpy notices(&s->service, &AccountService::noticeDue);
        QSignalSpy refused(&s->service, &AccountService::loginRefused);
        // Two logins show that the notice comes once, not once per failed save, and that each
        // account is still held in memory.
        for (const QString &account : {QStringLiteral("abc"), QStringLiteral("def")}) {
            QVERIFY(s->logIn(account, QStringLiteral("pw")));
            QCOMPARE(s->service.account(), account);
            QCOMPARE(ini::readValue(kLoginSection, QStringLiteral("login_user"), settings.file),
                     saved ? account : QString());
        }
        QCOMPARE(loggedIn.size(), 2);
        QVERIFY(refused.isEmpty());
        const QVariantList told{QString::fromUtf8(kUnsavedLoginNotice)};
        // When the login can be saved, no notice is sent. Otherwise exactly one is sent, carrying
        // only kUnsavedLoginNotice.
        QCOMPARE(notices.size(), saved ? 0 : 1);
        if (!saved)
            QCOMPARE(notices[0], told);
    }
};

// Runs with a core application only, as no widget is made here.
QTEST_GUILESS_MAIN(AccountServiceTest)
#include "tst_accountservice.moc"
