// The login and sign-up panels in a window wired to fakes and to a scripted
// vendor service.
#include "account/accounttools.h"
#include "app/appstate.h"
#include "app/codepage.h"
#include "app/exporttextbox.h"
#include "app/tavik.h"
#include "net/httprequest.h"
#include "page/mainweb.h"
#include "settings/ini.h"
#include "support/fakes.h"
#include "support/httpserver.h"
#include "support/testmain.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

using namespace marovi;
using namespace std::chrono_literals;
using test::ScriptedHttpServer;
using test::ScriptedResponse;

namespace {

const QByteArray kInfoPath = "//spcenter/caieventhandle.php";
const QByteArray kAccountPath = "/spcenter/taviksso.php";
const QString kHash = QStringLiteral("E10ADC3949BA59ABBE56E057F20F883E");
const QString kMac = QStringLiteral("00:1A:2B:3C:4D:5E");
const QString kShopUrl = QStringLiteral("http://127.0.0.1:9/plan?u={ACC}&p={PASS}&again={ACC}");
const QString kLoginEmpty = QStringLiteral("请输入用户名和密码以登陆软件");
const QString kLoginFailed = QStringLiteral("登录失败，可能是网络问题，请稍候重试即可。");
const QString kSignUpFailed = QStringLiteral("注册失败，可能是网络问题，请重试！");

enum Panel { Login, SignUp };

} // namespace

class PanelsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<ScriptedHttpServer> m_server;
    test::WindowFakes m_fakes;

    QString settingsPath() const { return m_folder->filePath(QStringLiteral("cfg/cfg.ini")); }

    // A window after its start-up, with the timers stopped and a known
    // machine identity.
    std::unique_ptr<Tavik> makeWindow()
    {
        auto window = std::make_unique<Tavik>(m_fakes.options(
            m_folder->path(), m_server->url(QStringLiteral("/")), m_server->url("/time")));
        window->load();
        window->count_down.stop();
        window->delay_timer.stop();
        appState().machineHash = kHash;
        appState().machineIdentifier = kMac;
        return window;
    }

    void setAccountReply(const QByteArray &body, int delayMs = 0)
    {
        ScriptedResponse response = ScriptedResponse::text(body);
        response.delayMs = delayMs;
        m_server->setResponse(kAccountPath, response);
    }

    QList<test::RecordedRequest> accountRequests() const
    {
        QList<test::RecordedRequest> found;
        for (const auto &request : m_server->requests()) {
            if (request.path == kAccountPath)
                found.append(request);
        }
        return found;
    }

    static void fillSignUp(Tavik &window)
    {
        window.reg_user->setText(QStringLiteral(" newbie "));
        window.reg_pass->setText(QStringLiteral(" p#&1 "));
        window.reg_email->setText(QStringLiteral("a@b.cn "));
        window.user_shishicaiattachid->setText(QStringLiteral("player 1"));
        window.reg_pt->setCurrentIndex(1);
    }

    static bool shown(QWidget *widget) { return !widget->isHidden(); }

private slots:
    void init()
    {
        resetAppState();
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("cfg")));
        m_fakes.reset();
        m_server = std::make_unique<ScriptedHttpServer>();
        m_server->setResponse(
            kInfoPath, ScriptedResponse::text(("{\"shop_url\":\"" + kShopUrl.toUtf8() +
                                               "\",\"new_ver_desc\":\"金沙|js, 新葡京|xpj\"}")));
        m_server->setResponse("/time", ScriptedResponse::text("").withHeader(
                                           "Date", "Sun, 06 Dec 2026 07:51:46 GMT"));
    }

    void panelsAtStart()
    {
        auto window = makeWindow();
        QVERIFY(!shown(window->frame_login));
        QVERIFY(!shown(window->frame_reg));
        QCOMPARE(window->login_user->text(), QString());
        QCOMPARE(window->reg_email->text(), QStringLiteral("@"));

        // The password box masks with "*", the sign-up password is in clear.
        window->login_pass->setText(QStringLiteral("secret"));
        QCOMPARE(window->login_pass->displayText(), QStringLiteral("******"));
        QCOMPARE(window->login_pass->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter,
                                                        nullptr, window->login_pass),
                 int('*'));
        // Its own style changes nothing else of the box.
        QCOMPARE(window->login_pass->palette().color(QPalette::Text), QColor(64, 64, 64));
        QCOMPARE(window->login_pass->font(), window->login_user->font());
        window->reg_pass->setText(QStringLiteral("secret"));
        QCOMPARE(window->reg_pass->displayText(), QStringLiteral("secret"));

        // Captions sit inside their panels, at their places in twips.
        const double perTwip = window->logicalDpiX() / 1440.0;
        const auto at = [perTwip](int left, int top, int width, int height) {
            return QRect(qRound(left * perTwip), qRound(top * perTwip), qRound(width * perTwip),
                         qRound(height * perTwip));
        };
        QCOMPARE(window->tips_label[24]->parentWidget(), window->frame_login);
        QCOMPARE(window->tips_label[44]->parentWidget(), window->frame_reg);
        QCOMPARE(window->vip_closelogin->geometry(), at(6360, 240, 252, 396));
        QCOMPARE(window->user_shishicaiattachid->geometry(), at(960, 2040, 1692, 405));
        QCOMPARE(window->tips_label[28]->text(), QStringLiteral("绑定彩票平台账号"));
        QVERIFY(window->tips_label[28]->wordWrap());
        QCOMPARE(window->vip_reg->text(), QStringLiteral("提交"));
        // The platforms of the service information are offered.
        QCOMPARE(window->reg_pt->count(), 2);
        QCOMPARE(window->reg_pt->currentText(), QStringLiteral("金沙"));
    }

    void panelButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("loginBefore");
        QTest::addColumn<bool>("regBefore");
        QTest::addColumn<bool>("loginAfter");
        QTest::addColumn<bool>("regAfter");
        QTest::newRow("register from login") << "vip_gotoreg" << true << false << false << true;
        QTest::newRow("close login") << "vip_closelogin" << true << false << false << false;
        QTest::newRow("close hides both") << "vip_closelogin" << true << true << false << false;
        QTest::newRow("cancel sign-up") << "vip_reg_undo" << false << true << false << false;
    }

    void panelButtons()
    {
        QFETCH(QString, button);
        QFETCH(bool, loginBefore);
        QFETCH(bool, regBefore);
        QFETCH(bool, loginAfter);
        QFETCH(bool, regAfter);
        auto window = makeWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->frame_login->setVisible(loginBefore);
        window->frame_reg->setVisible(regBefore);
        QTest::mouseClick(window->findChild<QPushButton *>(button), Qt::LeftButton);
        QCOMPARE(shown(window->frame_login), loginAfter);
        QCOMPARE(shown(window->frame_reg), regAfter);
        QVERIFY(accountRequests().isEmpty());
    }

    void login_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("query"); // as the service decodes it, GBK bytes
        QTest::addColumn<QString>("message");  // empty: success
        QTest::addColumn<QString>("page");     // the plan page opened after a success

        const QByteArray tail =
            "&hash=E10ADC3949BA59ABBE56E057F20F883E&code=yydkw_ugrixrsw&ver=v1.6|(20170508)|";
        const QByteArray plain = "u=abc&p=pw" + tail;
        QTest::newRow("padded account, success") << "  abc  "
                                                 << " pw " << QByteArray("ok|1") << plain << ""
                                                 << "http://127.0.0.1:9/plan?u=abc&p=pw&again=abc";
        QTest::newRow("values travel as typed")
            << QStringLiteral("张三") << "p w#1&x=2" << QByteArray("ok|1")
            << "u=" + toAnsi(QStringLiteral("张三")) + "&p=p w#1&x=2" + tail << ""
            << QStringLiteral("http://127.0.0.1:9/plan?u=张三&p=p w%231&x=2&again=张三");
        QTest::newRow("ok without bar") << "abc"
                                        << "pw" << QByteArray("ok") << plain << "ok"
                                        << "";
        QTest::newRow("bar without ok") << "abc"
                                        << "pw" << QByteArray("1|0") << plain << "1|0"
                                        << "";
        QTest::newRow("null") << "abc"
                              << "pw" << QByteArray(" null ") << plain << kLoginFailed << "";
        QTest::newRow("empty reply") << "abc"
                                     << "pw" << QByteArray() << plain << kLoginFailed << "";
        QTest::newRow("message of two lines")
            << "abc"
            << "pw" << QByteArray("账号或密码错误[br]请检查后重试") << plain
            << QStringLiteral("账号或密码错误\r\n请检查后重试") << "";
    }

    void login()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, query);
        QFETCH(QString, message);
        QFETCH(QString, page);
        const bool success = message.isEmpty();
        setAccountReply(reply);
        auto window = makeWindow();
        window->frame_login->show();
        window->login_user->setText(user);
        window->login_pass->setText(password);

        window->vip_login_Click();

        const auto requests = accountRequests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, QByteArray("GET"));
        QCOMPARE(requests[0].decodedTarget(), kAccountPath + "?a=login_2016&" + query);
        // Kept from the attempt, whatever its outcome.
        QCOMPARE(appState().accountName, user.trimmed());
        QCOMPARE(appState().accountPassword, password.trimmed());
        QVERIFY(window->vip_login->isEnabled());
        QVERIFY(window->vip_gotoreg->isEnabled());

        const QString section = QStringLiteral("vip_user_info");
        if (success) {
            QVERIFY(m_fakes.boxes.shown.isEmpty());
            // Saved as typed, padding included.
            QCOMPARE(ini::ini_read(section, QStringLiteral("login_user"), settingsPath()), user);
            QCOMPARE(ini::ini_read(section, QStringLiteral("login_pass"), settingsPath()),
                     password);
            QCOMPARE(window->windowTitle(), "Marovi(v1.6) - " + user.trimmed());
            QCOMPARE(window->tavik_main_web->navigatedUrl(), page);
        } else {
            QCOMPARE(m_fakes.boxes.shown.size(), 1);
            QCOMPARE(m_fakes.boxes.shown[0].text, message);
            QCOMPARE(m_fakes.boxes.shown[0].title, QString());
            QVERIFY(!QFile::exists(settingsPath()));
            QCOMPARE(window->windowTitle(), QStringLiteral("Marovi(v1.6) "));
            QCOMPARE(window->tavik_main_web->navigatedUrl(), QString());
        }
        QCOMPARE(shown(window->frame_login), !success);
        for (int index : {1, 2})
            QCOMPARE(shown(window->tips_label[index]), !success);
        for (int index : {5, 6, 7})
            QCOMPARE(shown(window->tips_label[index]), success);
        QCOMPARE(shown(window->outplan), success);
        QVERIFY(shown(window->tips_label[4]));
    }

    void loginWithoutAnswer()
    {
        kestro_tools::ScopedResponseWaitLimit limit(200ms);
        m_server->setResponse(kAccountPath, ScriptedResponse::silence(1000));
        auto window = makeWindow();
        window->login_user->setText(QStringLiteral("abc"));
        window->login_pass->setText(QStringLiteral("pw"));
        window->vip_login_Click();
        QCOMPARE(m_fakes.boxes.shown.size(), 1);
        QCOMPARE(m_fakes.boxes.shown[0].text, kLoginFailed);
        QVERIFY(window->vip_login->isEnabled());
        QVERIFY(window->vip_gotoreg->isEnabled());
        QVERIFY(!QFile::exists(settingsPath()));
    }

    void emptyFieldsSendNothing_data()
    {
        QTest::addColumn<int>("panel");
        QTest::addColumn<QString>("box");
        QTest::newRow("login account of spaces") << int(Login) << "login_user";
        QTest::newRow("login password of spaces") << int(Login) << "login_pass";
        QTest::newRow("sign-up account") << int(SignUp) << "reg_user";
        QTest::newRow("sign-up password") << int(SignUp) << "reg_pass";
        QTest::newRow("sign-up e-mail") << int(SignUp) << "reg_email";
        QTest::newRow("sign-up platform account") << int(SignUp) << "user_shishicaiattachid";
        QTest::newRow("sign-up platform") << int(SignUp) << "reg_pt";
    }

    void emptyFieldsSendNothing()
    {
        QFETCH(int, panel);
        QFETCH(QString, box);
        setAccountReply("ok|1");
        auto window = makeWindow();
        window->login_user->setText(QStringLiteral("abc"));
        window->login_pass->setText(QStringLiteral("pw"));
        fillSignUp(*window);
        if (box == QLatin1String("reg_pt"))
            window->reg_pt->clear(); // a service information without platforms
        else
            window->findChild<QLineEdit *>(box)->setText(QStringLiteral("   "));

        if (panel == Login) {
            window->vip_login_Click();
            QCOMPARE(m_fakes.boxes.shown.size(), 1);
            QCOMPARE(m_fakes.boxes.shown[0].text, kLoginEmpty);
            QCOMPARE(appState().accountName, QString());
        } else {
            window->frame_reg->show();
            window->vip_reg_Click();
            QCOMPARE(m_fakes.boxes.shown.size(), 1);
            QVERIFY(!m_fakes.boxes.shown[0].text.isEmpty());
            QVERIFY(shown(window->frame_reg));
        }
        QVERIFY(accountRequests().isEmpty());
        for (QPushButton *button :
             {window->vip_login, window->vip_gotoreg, window->vip_reg, window->vip_reg_undo})
            QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
        QVERIFY(!QFile::exists(settingsPath()));
    }

    // The buttons that start or leave a request are off while it runs; the
    // other controls stay live, and what is typed meanwhile neither changes
    // the request nor the saved login.
    void buttonsDuringTheRequest_data()
    {
        QTest::addColumn<int>("panel");
        QTest::newRow("login") << int(Login);
        QTest::newRow("sign-up") << int(SignUp);
    }

    void buttonsDuringTheRequest()
    {
        QFETCH(int, panel);
        setAccountReply(panel == Login ? "ok|1" : "ok", 400);
        auto window = makeWindow();
        window->login_user->setText(QStringLiteral(" abc"));
        window->login_pass->setText(QStringLiteral("pw"));
        fillSignUp(*window);

        QList<bool> during;
        QTimer::singleShot(150, window.get(), [&] {
            for (QPushButton *button :
                 {window->vip_login, window->vip_gotoreg, window->vip_closelogin, window->vip_reg,
                  window->vip_reg_undo})
                during << button->isEnabled();
            window->login_user->setText(QStringLiteral("typed meanwhile"));
            window->login_pass->setText(QStringLiteral("typed meanwhile"));
        });
        if (panel == Login)
            window->vip_login_Click();
        else
            window->vip_reg_Click();

        QCOMPARE(during.size(), 5);
        if (panel == Login) {
            QCOMPARE(during, (QList<bool>{false, false, true, true, true}));
            const QString section = QStringLiteral("vip_user_info");
            QCOMPARE(ini::ini_read(section, QStringLiteral("login_user"), settingsPath()),
                     QStringLiteral(" abc"));
            QCOMPARE(ini::ini_read(section, QStringLiteral("login_pass"), settingsPath()),
                     QStringLiteral("pw"));
            QCOMPARE(window->windowTitle(), QStringLiteral("Marovi(v1.6) - abc"));
        } else {
            QCOMPARE(during, (QList<bool>{true, true, true, false, false}));
            // The sign-up's own values go into the login boxes.
            QCOMPARE(window->login_user->text(), QStringLiteral("newbie"));
        }
        for (QPushButton *button : {window->vip_login, window->vip_gotoreg, window->vip_closelogin,
                                    window->vip_reg, window->vip_reg_undo})
            QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
    }

    void signUp_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message"); // empty: success
        QTest::newRow("ok") << QByteArray("ok") << "";
        QTest::newRow("any ok counts") << QByteArray("broken") << "";
        QTest::newRow("null") << QByteArray("null") << kSignUpFailed;
        QTest::newRow("empty reply") << QByteArray() << kSignUpFailed;
        QTest::newRow("null with spaces is a message") << QByteArray(" null ") << " null ";
        QTest::newRow("message of two lines") << QByteArray("该账号已被注册[br]请换一个账号")
                                              << QStringLiteral("该账号已被注册\r\n请换一个账号");
    }

    void signUp()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        const bool success = message.isEmpty();
        setAccountReply(reply);
        auto window = makeWindow();
        window->login_user->setText(QStringLiteral("old"));
        window->login_pass->setText(QStringLiteral("old"));
        window->frame_reg->show();
        fillSignUp(*window);

        window->vip_reg_Click();

        const auto requests = accountRequests();
        QCOMPARE(requests.size(), 1);
        // Trimmed values as typed: "#" reaches the service, "&" travels as it is.
        QCOMPARE(requests[0].decodedTarget(),
                 kAccountPath + "?a=reg&u=newbie&p=p#&1&pt=xpj&s=player 1&code=yydkw_ugrixrsw"
                                "&mac=00:1A:2B:3C:4D:5E&hash=E10ADC3949BA59ABBE56E057F20F883E"
                                "&e=a@b.cn");
        if (success) {
            QVERIFY(m_fakes.boxes.shown.isEmpty());
            QCOMPARE(window->login_user->text(), QStringLiteral("newbie"));
            QCOMPARE(window->login_pass->text(), QStringLiteral("p#&1"));
        } else {
            QCOMPARE(m_fakes.boxes.shown.size(), 1);
            QCOMPARE(m_fakes.boxes.shown[0].text, message);
            QCOMPARE(window->login_user->text(), QStringLiteral("old"));
            QCOMPARE(window->reg_user->text(), QStringLiteral(" newbie "));
        }
        QCOMPARE(shown(window->frame_reg), !success);
        QCOMPARE(shown(window->frame_login), success);
        QVERIFY(!QFile::exists(settingsPath()));
        QVERIFY(window->vip_reg->isEnabled());
        QVERIFY(window->vip_reg_undo->isEnabled());
    }

    void platformList_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("value");

        QTest::newRow("two platforms") << "甲|1,乙|2" << QStringList{"甲", "乙"} << "乙"
                                       << "2";
        QTest::newRow("blanks around names") << "甲 |1, 乙|2" << QStringList{"甲", "乙"} << "乙"
                                             << "2";
        QTest::newRow("first name containing the choice wins")
            << "AB|1,A|2" << QStringList{"AB", "A"} << "A"
            << "1";
        QTest::newRow("empty item skipped") << "甲|1,,乙|2" << QStringList{"甲", "乙"} << "乙"
                                            << "2";
        QTest::newRow("no value") << "甲" << QStringList{"甲"} << "甲"
                                  << "";
        QTest::newRow("inner blank is not found")
            << "新 葡京|x" << QStringList{"新葡京"} << "新葡京"
            << "";
        QTest::newRow("further fields ignored") << "甲|1|9,乙|2" << QStringList{"甲", "乙"} << "甲"
                                                << "1";
        QTest::newRow("trailing comma") << "甲|1," << QStringList{"甲"} << "甲"
                                        << "1";
    }

    void platformList()
    {
        QFETCH(QString, list);
        QFETCH(QStringList, names);
        QFETCH(QString, choice);
        QFETCH(QString, value);
        auto window = makeWindow();
        appState().platformListText = list;
        window->loadPlatformList();

        QStringList shownNames;
        for (int i = 0; i < window->reg_pt->count(); ++i)
            shownNames << window->reg_pt->itemText(i);
        QCOMPARE(shownNames, names);
        QCOMPARE(window->reg_pt->currentIndex(), 0);
        QCOMPARE(appState().platformLookupText, list);
        QCOMPARE(kestro_tools::platformValue(choice), value);

        // A service information without platforms keeps the list.
        window->reg_pt->setCurrentIndex(window->reg_pt->count() - 1);
        appState().platformListText.clear();
        window->loadPlatformList();
        QCOMPARE(window->reg_pt->count(), names.size());
        QCOMPARE(window->reg_pt->currentIndex(), names.size() - 1);
        QCOMPARE(appState().platformLookupText, list);
    }

    void platformRefreshSelectsTheFirstAgain()
    {
        auto window = makeWindow();
        window->reg_pt->setCurrentIndex(1);
        window->init_var();
        QCOMPARE(window->reg_pt->currentText(), QStringLiteral("金沙"));
        QCOMPARE(kestro_tools::platformValue(QStringLiteral("新葡京")), QStringLiteral("xpj"));
        resetAppState();
        QCOMPARE(kestro_tools::platformValue(QStringLiteral("金沙")), QString());
    }

    void savedLoginOffered_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("no file") << QByteArray() << "keep"
                                 << "keep";
        QTest::newRow("both") << QByteArray("[vip_user_info]\nlogin_user=abc\nlogin_pass=pw\n")
                              << "abc"
                              << "pw";
        QTest::newRow("account only") << QByteArray("[VIP_USER_INFO]\nLogin_User=abc\n") << "abc"
                                      << "keep";
        QTest::newRow("empty values")
            << QByteArray("[vip_user_info]\nlogin_user=\nlogin_pass=\n") << "keep"
            << "keep";
        QTest::newRow("GBK text and padding")
            << "[vip_user_info]\nlogin_user=\"  " + toAnsi(QStringLiteral("张三")) +
                   "  \"\nlogin_pass=p=w\n"
            << QStringLiteral("  张三  ") << "p=w";
    }

    void savedLoginOffered()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, user);
        QFETCH(QString, password);
        if (!settings.isEmpty()) {
            QFile file(settingsPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(settings);
        }
        auto window = makeWindow();
        window->login_user->setText(QStringLiteral("keep"));
        window->login_pass->setText(QStringLiteral("keep"));
        window->loadSavedLogin();
        QCOMPARE(window->login_user->text(), user);
        QCOMPARE(window->login_pass->text(), password);
    }

    void setTextFromIniSetsTextProperties()
    {
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[s]\nk=value\n");
        file.close();
        appState().settingsPath = settingsPath();

        QLabel label;
        kestro_tools::setTextFromIni(QStringLiteral("s"), QStringLiteral("k"), &label);
        QCOMPARE(label.text(), QStringLiteral("value"));
        QObject plain;
        kestro_tools::setTextFromIni(QStringLiteral("s"), QStringLiteral("k"), &plain);
        QVERIFY(plain.dynamicPropertyNames().isEmpty());
        kestro_tools::setTextFromIni(QStringLiteral("s"), QStringLiteral("k"), nullptr);
    }
};

MAROVI_TEST_MAIN(PanelsTest)
#include "tst_panels.moc"
