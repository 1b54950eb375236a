// The login and sign-up panels on a plain window, over the account service,
// wired to fakes and to a scripted vendor service; and, in one case, what
// the main window makes of a login.
#include "account/accountservice.h"
#include "account/accounttools.h"
#include "account/loginpanel.h"
#include "account/signuppanel.h"
#include "app/mainwindow.h"
#include "export/exporttextbox.h"
#include "net/httpexchange.h"
#include "page/mainweb.h"
#include "settings/appconfig.h"
#include "settings/distributorcode.h"
#include "settings/ini.h"
#include "settings/settingsstore.h"
#include "support/fakes.h"
#include "support/httpserver.h"
#include "support/testmain.h"
#include "support/windowharness.h"
#include "text/codepage.h"
#include "tray/slownetworknotice.h"
#include "ui/labelstrip.h"
#include "ui/messageboxes.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>

#include <memory>

#include <unistd.h>

using namespace marovi;
using namespace std::chrono_literals;
using test::ScriptedHttpServer;
using test::ScriptedResponse;

namespace {

// Exercises the login and sign-up panels against a ScriptedHttpServer that answers the account
// path. Each test checks what a press sends, what the fake message boxes show, what lands in
// cfg/cfg.ini and what the AccountService holds afterwards. Every test builds a fresh
// PanelsFixture over the per-test temporary folder and server that init creates and cleanup
// destroys, with the server root as the service address. The usual sequence is to fill the boxes
// and press a button or key. The test then waits until the pressed button is enabled again, which
// marks the end of the request, and reads the server's recorded requests filtered to the account
// path. One test instead starts the whole main window through WindowHarness and feeds it a service
// information reply on kInfoPath.
const QByteArray kInfoPath = "//spcenter/caieventhandle.php";
// Path of every login and sign-up request; accountRequests keeps only requests whose path equals
// it exactly, so requests to other paths are not counted.
const QByteArray kAccountPath = "/spcenter/taviksso.php";
// Machine hash placed in the configuration by the fixture; it comes back verbatim as the hash
// field of both the login and the sign-up queries expected below.
const QString kHash = QStringLiteral("E10ADC3949BA59ABBE56E057F20F883E");
// Machine identifier placed in the configuration; the sign-up query is expected to carry it as the
// mac field, while the login queries expected here have no such field.
const QString kMac = QStringLiteral("00:1A:2B:3C:4D:5E");
const QString kPlanUrl = QStringLiteral("http://127.0.0.1:9/plan?u={ACC}&p={PASS}&again={ACC}");
// The platform list of the service information.
const QString kPlatformList = QStringLiteral("金沙|js, 新葡京|xpj");
// Message expected when the login account or password is empty or only spaces; in that case no
// request is started.
const QString kLoginEmpty = QStringLiteral("请输入用户名和密码以登陆软件");
// Message expected for a login whose reply is null, null padded with spaces, or empty, and for a
// login that gets no answer within the response limit.
const QString kLoginFailedText = QStringLiteral("登录失败，可能是网络问题，请稍候重试即可。");
// Message expected for a sign-up whose reply is exactly null or empty; unlike login, a null padded
// with spaces is shown to the user as it came.
const QString kSignUpFailedText = QStringLiteral("注册失败，可能是网络问题，请重试！");
// Section into which a successful login writes login_user and login_pass, and from which the saved
// login is offered back; tests read it through ini::readValue on settingsPath.
const QString kLoginSection = QStringLiteral("vip_user_info");

// Which panel a data row drives, stored in the data columns as int; enterSendsThePanel also puts
// -1 in that column to mean no request is expected.
enum Panel { Login, SignUp };

// The panels on a plain window, paired as the main window pairs them: a
// configuration that points at the service, with a known machine identity,
// and the platforms of the service information. Members go in reverse: the
// window, and with it the panels, first.
struct PanelsFixture {
    // The configuration is loaded from the folder and then pointed at the server and given the
    // machine identity before AccountService is constructed with it. Settings and code are built
    // from config.settings. The service and both panels take the window as an argument.
    PanelsFixture(const QString &folder, const QString &serviceUrl,
                  std::chrono::milliseconds responseLimit)
        : config(AppConfig::load(folder)), settings(config.settings), code(config.settings)
    {
        config.serviceBaseUrl = serviceUrl;
        config.machineHash = kHash;
        config.machineIdentifier = kMac;
        // The service gets the settings, the distributor code and the HTTP client by pointer, plus
        // the response limit after which a silent request ends as a failure (300 ms in
        // loginWithoutAnswer).
        service = new AccountService(config, &settings, &code, &http, responseLimit, &window);
        login = new LoginPanel(&window, service, &boxes);
        signUp = new SignUpPanel(&window, service, &boxes);
        pairPanels(login, signUp, service);
        // Two items with the first selected, as panelsAtStart checks; fillSignUp's index 1 picks
        // the second, whose value xpj is what signUp expects as pt.
        signUp->setPlatformList(kPlatformList);

        // Controls are looked up once by object name after both panels exist; a name with no
        // matching child leaves its pointer null.
        loginUser = control<QLineEdit>("login_user");
        loginPass = control<QLineEdit>("login_pass");
        loginButton = control<QPushButton>("vip_login");
        goToSignUp = control<QPushButton>("vip_gotoreg");
        closeLogin = control<QPushButton>("vip_closelogin");
        signUpUser = control<QLineEdit>("reg_user");
        signUpPass = control<QLineEdit>("reg_pass");
        signUpEmail = control<QLineEdit>("reg_email");
        platform = control<QComboBox>("reg_pt");
        platformAccount = control<QLineEdit>("user_shishicaiattachid");
        signUpButton = control<QPushButton>("vip_reg");
        cancelSignUp = control<QPushButton>("vip_reg_undo");
    }

    // findChild searches the whole tree under the window, so controls inside either panel are
    // found; it gives the first child of that type and name, or null.
    template <typename Control>
    Control *control(const char *name) const
    {
        return window.findChild<Control *>(QLatin1String(name));
    }

    // This order is the order of the enabled-state lists compared in buttonsDuringTheRequest:
    // login, go to sign-up, close login, sign-up, cancel sign-up.
    QList<QPushButton *> buttons() const
    {
        return {loginButton, goToSignUp, closeLogin, signUpButton, cancelSignUp};
    }

    // As the window's labels open and close the panels.
    void showLogin() const { openLoginPanel(login, signUp); }
    void showSignUp() const { openSignUpPanel(login, signUp); }
    // Hides both panels directly; platformItemsShowOnlyWithThePanel uses it to close the sign-up
    // panel again.
    void hidePanels() const
    {
        login->hide();
        signUp->hide();
    }
    // As the window offers the saved login at start-up.
    void loadSavedLogin() const { login->offer(service->savedLogin()); }

    // Requests started and not yet reported.
    int exchangesRunning() const { return int(http.findChildren<HttpExchange *>().size()); }

    // A click on a button of its panel, open as the user has it then.
    static void press(QPushButton *button)
    {
        // The panel is shown before the click because panelButtons shows that a button of a hidden
        // panel sends nothing.
        button->parentWidget()->show();
        button->click();
    }

    void fillSignUp() const
    {
        signUpUser->setText(QStringLiteral(" newbie "));
        signUpPass->setText(QStringLiteral(" p#&1 "));
        signUpEmail->setText(QStringLiteral("a@b.cn "));
        platformAccount->setText(QStringLiteral("player 1"));
        platform->setCurrentIndex(1);
    }

    // Members are destroyed in reverse order, so the window goes before the client, boxes, code,
    // settings and configuration that the service and panels were handed.
    AppConfig config;
    SettingsStore settings;
    DistributorCode code;
    // Records each message box instead of showing it; tests read its shown list for text and
    // title.
    test::FakeMessageBoxes boxes;
    // A real client whose HttpExchange children are what exchangesRunning counts.
    HttpClient http;
    QWidget window;
    // Created in the constructor with the window passed in; the fixture does not delete them
    // itself.
    AccountService *service = nullptr;
    LoginPanel *login = nullptr;
    SignUpPanel *signUp = nullptr;

    QLineEdit *loginUser = nullptr;
    QLineEdit *loginPass = nullptr;
    QPushButton *loginButton = nullptr;
    QPushButton *goToSignUp = nullptr;
    QPushButton *closeLogin = nullptr;
    QLineEdit *signUpUser = nullptr;
    QLineEdit *signUpPass = nullptr;
    QLineEdit *signUpEmail = nullptr;
    QComboBox *platform = nullptr;
    QLineEdit *platformAccount = nullptr;
    QPushButton *signUpButton = nullptr;
    QPushButton *cancelSignUp = nullptr;
};

// Uses isHidden, the widget's own flag, rather than isVisible, so a panel counts as shown after
// show() even when the window around it was never shown, as in most of these tests.
bool shown(const QWidget *widget)
{
    return !widget->isHidden();
}

// One field of a request's decoded query ("pt" of "...&pt=xpj&..."); the
// values of these requests hold no "&" of their own where it matters.
QByteArray queryField(const test::RecordedRequest &request, const QByteArray &name)
{
    // With no '?', indexOf gives -1 and the whole target is split. Example:
    // a=reg&u=newbie&p=p#&1&pt=xpj splits into a=reg, u=newbie, p=p#, 1, pt=xpj; the name pt
    // matches pt=xpj and yields xpj.
    const QByteArray target = request.decodedTarget();
    const QList<QByteArray> fields = target.mid(target.indexOf('?') + 1).split('&');
    for (const QByteArray &field : fields) {
        // Requiring name plus '=' keeps u from matching a field such as user=; the first match
        // wins.
        if (field.startsWith(name + '='))
            return field.mid(name.size() + 1);
    }
    // An absent field gives an empty array, the same as a field present with an empty value.
    return {};
}

// How many of the requests reported to `ended` (AccountService::requestEnded,
// all GETs) call for the slow-network notice.
int noticesCalledFor(const QSignalSpy &ended)
{
    // Each emission carries the HttpResult as its first argument, and every result is judged as a
    // GET. In these tests a 200 reply calls for no notice, while a 500 reply or no answer calls
    // for one.
    int count = 0;
    for (const QList<QVariant> &arguments : ended)
        count += SlowNetworkNotice::isCalledFor(HttpRequest::Method::Get,
                                                arguments.at(0).value<HttpResult>());
    return count;
}

} // namespace

// Qt Test runs each private slot as a test, with init before and cleanup after each, and each
// _data slot supplies the rows of the slot with the same name.
class PanelsTest : public QObject
{
    Q_OBJECT

private:
    // Recreated for every test, so each test starts without a settings file; several tests rely on
    // that file's absence to show that nothing was saved.
    std::unique_ptr<QTemporaryDir> m_folder;
    // Recreated per test, so recorded requests and scripted replies do not carry over between
    // tests.
    std::unique_ptr<ScriptedHttpServer> m_server;

    // The settings file written on a successful login, under the cfg folder that init creates.
    QString settingsPath() const { return m_folder->filePath(QStringLiteral("cfg/cfg.ini")); }

    // The server root is the service address. The default limit of 5000 ms outlasts every scripted
    // delay used with it, and loginWithoutAnswer shortens it to 300 ms.
    std::unique_ptr<PanelsFixture> makePanels(std::chrono::milliseconds responseLimit = 5000ms)
    {
        return std::make_unique<PanelsFixture>(m_folder->path(), m_server->url(QStringLiteral("/")),
                                               responseLimit);
    }

    // Replaces the scripted reply for the account path; delayMs holds the reply back so that a
    // request stays in flight, which buttonsDuringTheRequest and enterSendsThePanel use with 200
    // ms.
    void setAccountReply(const QByteArray &body, int delayMs = 0, int status = 200)
    {
        ScriptedResponse response = ScriptedResponse::text(body, status);
        response.delayMs = delayMs;
        m_server->setResponse(kAccountPath, response);
    }

    // Filters the server's record to the account path so that kInfoPath requests and any others do
    // not count.
    QList<test::RecordedRequest> accountRequests() const
    {
        QList<test::RecordedRequest> found;
        for (const auto &request : m_server->requests()) {
            if (request.path == kAccountPath)
                found.append(request);
        }
        return found;
    }

    // Signs up with the filled-in panel and the platform `choice`; the value
    // of the platform that the request carried.
    QByteArray signUpPlatformValue(PanelsFixture &p, const QString &choice)
    {
        // Counting beforehand lets this run several times on one fixture, as platformList does.
        // Exactly one new request must appear, otherwise the marker (no request) is returned,
        // which matches no expected value. The choice overrides fillSignUp's index, and findText
        // gives -1 for an unknown name.
        const int before = accountRequests().size();
        p.fillSignUp();
        p.platform->setCurrentIndex(p.platform->findText(choice));
        p.press(p.signUpButton);
        if (!QTest::qWaitFor([&p] { return p.signUpButton->isEnabled(); }, 5000) ||
            accountRequests().size() != before + 1)
            return "(no request)";
        return queryField(accountRequests().last(), "pt");
    }

private slots:
    void init()
    {
        // The cfg folder must exist for the settings file to be written there; the default reply
        // ok suits sign-ups, and login tests set their own.
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("cfg")));
        m_server = std::make_unique<ScriptedHttpServer>();
        setAccountReply("ok");
    }

    void cleanup()
    {
        // The server goes first, then the folder and the files written into it.
        m_server.reset();
        m_folder.reset();
    }

    // Checks the panels as built: both hidden, empty login boxes, an e-mail box prefilled with @,
    // and no account held.
    void panelsAtStart()
    {
        auto p = makePanels();
        QVERIFY(!shown(p->login));
        QVERIFY(!shown(p->signUp));
        QCOMPARE(p->login->objectName(), QStringLiteral("frame_login"));
        QCOMPARE(p->signUp->objectName(), QStringLiteral("frame_reg"));
        QCOMPARE(p->loginUser->text(), QString());
        QCOMPARE(p->signUpEmail->text(), QStringLiteral("@"));
        QCOMPARE(p->service->account(), QString());
        QCOMPARE(p->service->password(), QString());

        // The password box masks with "*", the sign-up password is in clear.
        p->loginPass->setText(QStringLiteral("secret"));
        QCOMPARE(p->loginPass->displayText(), QStringLiteral("******"));
        // The style itself is asked for the password character on this box, so the mask comes from
        // the style and is not just seen in displayText.
        QCOMPARE(p->loginPass->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                  p->loginPass),
                 int('*'));
        // Its own style changes nothing else of the box.
        QCOMPARE(p->loginPass->palette().color(QPalette::Text), QColor(64, 64, 64));
        QCOMPARE(p->loginPass->font(), p->loginUser->font());
        p->signUpPass->setText(QStringLiteral("secret"));
        QCOMPARE(p->signUpPass->displayText(), QStringLiteral("secret"));

        // Captions sit inside their panels, at their places in twips.
        const double perTwip = p->window.logicalDpiX() / 1440.0;
        const auto at = [perTwip](int left, int top, int width, int height) {
            return QRect(qRound(left * perTwip), qRound(top * perTwip), qRound(width * perTwip),
                         qRound(height * perTwip));
        };
        // A caption whose parent is the panel hides and shows with that panel.
        QCOMPARE(p->control<QLabel>("tips_label_24")->parentWidget(), p->login);
        QCOMPARE(p->control<QLabel>("tips_label_44")->parentWidget(), p->signUp);
        QCOMPARE(p->closeLogin->geometry(), at(6360, 240, 252, 396));
        QCOMPARE(p->platformAccount->geometry(), at(960, 2040, 1692, 405));
        QCOMPARE(p->control<QLabel>("tips_label_28")->text(), QStringLiteral("绑定彩票平台账号"));
        QVERIFY(p->control<QLabel>("tips_label_28")->wordWrap());
        QCOMPARE(p->signUpButton->text(), QStringLiteral("提交"));
        // The platforms of the service information are offered.
        QCOMPARE(p->platform->count(), 2);
        QCOMPARE(p->platform->currentText(), QStringLiteral("金沙"));
    }

    // The button column names the control and how it is used. A bare object name is a mouse click.
    // Escape name focuses the control and types Escape. Press name runs the accessibility press
    // action, which needs no mouse position and so can be aimed at a button of a hidden panel.
    void panelButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("loginBefore");
        QTest::addColumn<bool>("regBefore");
        QTest::addColumn<bool>("loginAfter");
        QTest::addColumn<bool>("regAfter");
        // The boolean columns give both panels' visibility before and after; every row also
        // expects no request, because panelButtons fills every box first.
        QTest::newRow("register from login") << "vip_gotoreg" << true << false << false << true;
        QTest::newRow("close login") << "vip_closelogin" << true << false << false << false;
        // Close login also hides an open sign-up panel.
        QTest::newRow("close hides both") << "vip_closelogin" << true << true << false << false;
        QTest::newRow("cancel sign-up") << "vip_reg_undo" << false << true << false << false;
        // Escape closes an open panel, as its close button does.
        QTest::newRow("Escape in login") << "Escape login_pass" << true << false << false << false;
        QTest::newRow("Escape in sign-up") << "Escape reg_pt" << false << true << false << false;
        // A hidden panel's buttons do nothing, whoever presses them.
        QTest::newRow("login of a hidden panel")
            << "press vip_login" << false << false << false << false;
        QTest::newRow("register of a hidden panel")
            << "press vip_gotoreg" << false << false << false << false;
        QTest::newRow("sign-up of a hidden panel")
            << "press vip_reg" << false << false << false << false;
        // A shown login panel does not make the hidden sign-up button work, and the login panel
        // stays as it was.
        QTest::newRow("sign-up of a hidden panel, login shown")
            << "press vip_reg" << true << false << true << false;
    }

    void panelButtons()
    {
        QFETCH(QString, button);
        QFETCH(bool, loginBefore);
        QFETCH(bool, regBefore);
        QFETCH(bool, loginAfter);
        QFETCH(bool, regAfter);
        auto p = makePanels();
        // The window is shown and exposed so that mouse clicks and key presses reach real widgets;
        // each panel's visibility is then set from the row.
        p->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p->window));
        p->login->setVisible(loginBefore);
        p->signUp->setVisible(regBefore);
        // Filled in, so that a press that ran would send a request.
        p->fillSignUp();
        p->loginUser->setText(QStringLiteral("alice"));
        p->loginPass->setText(QStringLiteral("secret"));
        // The object name is the last word: Escape login_pass gives login_pass, and vip_gotoreg,
        // with no space, gives itself.
        const QString name = button.section(u' ', -1);
        QWidget *widget = p->window.findChild<QWidget *>(name);
        QVERIFY(widget);
        if (button.startsWith(QLatin1String("Escape"))) {
            widget->setFocus();
            QTest::keyClick(widget, Qt::Key_Escape);
        } else if (button.startsWith(QLatin1String("press"))) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
            QVERIFY(accessible && accessible->actionInterface());
            accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        } else {
            QTest::mouseClick(widget, Qt::LeftButton);
        }
        QCOMPARE(shown(p->login), loginAfter);
        QCOMPARE(shown(p->signUp), regAfter);
        // No running exchange shows that no request was even started, not only that none has
        // reached the server yet.
        QCOMPARE(p->exchangesRunning(), 0);
        QVERIFY(accountRequests().isEmpty());
    }

    // Among these rows a login succeeds only with ok|1 and status 200; ok alone, a bar without ok,
    // ok inside a word and ok|1 with status 500 are each shown as a message.
    void login_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("query"); // as the service decodes it, GBK bytes
        QTest::addColumn<QString>("message");  // empty: success
        QTest::addColumn<QString>("page");     // the plan page of the account logged in

        // Fields after u and p in every login query: the machine hash followed by fixed code and
        // ver values.
        const QByteArray tail =
            "&hash=E10ADC3949BA59ABBE56E057F20F883E&code=yydkw_ugrixrsw&ver=v1.6|(20170508)|";
        // The query for account abc and password pw; padded rows expect it too, since the values
        // are trimmed before sending.
        const QByteArray plain = "u=abc&p=pw" + tail;
        QTest::newRow("padded account, success")
            << "  abc  "
            << " pw " << QByteArray("ok|1") << 200 << plain << ""
            << "http://127.0.0.1:9/plan?u=abc&p=pw&again=abc";
        // The Chinese account is expected as GBK bytes from toAnsi, and the password's #, & and =
        // pass unescaped in the decoded target; in the plan page only the # is escaped, as %23.
        QTest::newRow("values travel as typed")
            << QStringLiteral("张三") << "p w#1&x=2" << QByteArray("ok|1") << 200
            << "u=" + toAnsi(QStringLiteral("张三")) + "&p=p w#1&x=2" + tail << ""
            << QStringLiteral("http://127.0.0.1:9/plan?u=张三&p=p w%231&x=2&again=张三");
        QTest::newRow("ok without bar") << "abc"
                                        << "pw" << QByteArray("ok") << 200 << plain << "ok"
                                        << "";
        QTest::newRow("bar without ok") << "abc"
                                        << "pw" << QByteArray("1|0") << 200 << plain << "1|0"
                                        << "";
        // A null padded with spaces still counts as the failure reply, so the generic failed text
        // is shown rather than the reply.
        QTest::newRow("null") << "abc"
                              << "pw" << QByteArray(" null ") << 200 << plain << kLoginFailedText
                              << "";
        QTest::newRow("empty reply")
            << "abc"
            << "pw" << QByteArray() << 200 << plain << kLoginFailedText << "";
        // Each [br] in a reply becomes a CRLF in the box.
        QTest::newRow("message of two lines")
            << "abc"
            << "pw" << QByteArray("账号或密码错误[br]请检查后重试") << 200 << plain
            << QStringLiteral("账号或密码错误\r\n请检查后重试") << "";
        // A refusal is never taken for a login: "ok" inside a word does not
        // count, nor does a reply of another status.
        QTest::newRow("refusal holding ok inside a word")
            << "abc"
            << "pw" << QByteArray("token expired|please log in again") << 200 << plain
            << "token expired|please log in again"
            << "";
        QTest::newRow("error page holding ok and a bar")
            << "abc"
            << "pw" << QByteArray("ok|1") << 500 << plain << "ok|1"
            << "";
        // A huge reply is shown cut to a readable size.
        QTest::newRow("5 MB reply") << "abc"
                                    << "pw" << QByteArray(5 * 1000 * 1000, 'x') << 200 << plain
                                    << QString(kMaxShownChars, u'x') + QChar(0x2026) << "";
        // Here lines run out before characters: of 100,000 a[br] pairs, kMaxShownLines lines are
        // kept, the last being a with no line break and then the ellipsis.
        QTest::newRow("100,000 line breaks")
            << "abc"
            << "pw" << QByteArray("a[br]").repeated(100000) << 200 << plain
            << QStringLiteral("a\r\n").repeated(kMaxShownLines - 1) + "a" + QChar(0x2026) << "";
    }

    // Runs one row end to end. The button's return to enabled marks the end of the request, after
    // which the request, the boxes, the settings file, the loggedIn signal and the held values are
    // checked.
    void login()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(QByteArray, query);
        QFETCH(QString, message);
        QFETCH(QString, page);
        // A row with an empty message is a success row; the same flag decides whether the login
        // panel should still be shown.
        const bool success = message.isEmpty();
        setAccountReply(reply, 0, status);
        auto p = makePanels();
        QSignalSpy loggedIn(p->service, &AccountService::loggedIn);
        QSignalSpy ended(p->service, &AccountService::requestEnded);
        p->showLogin();
        p->loginUser->setText(user);
        p->loginPass->setText(password);

        p->press(p->loginButton);
        // Waits up to Qt Test's default timeout for the login button to come back on.
        QTRY_VERIFY(p->loginButton->isEnabled());

        const auto requests = accountRequests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, QByteArray("GET"));
        // decodedTarget is the query as the server decoded it, so GBK bytes and raw # and & are
        // compared as bytes.
        QCOMPARE(requests[0].decodedTarget(), kAccountPath + "?a=login_2016&" + query);
        QVERIFY(p->goToSignUp->isEnabled());
        // An error status calls for the slow-network notice, as for any request.
        QCOMPARE(ended.size(), 1);
        // The row with status 500 expects one notice; every 200 row expects none.
        QCOMPARE(noticesCalledFor(ended), status == 200 ? 0 : 1);

        if (success) {
            QVERIFY(p->boxes.shown.isEmpty());
            // Saved as typed, padding included.
            QCOMPARE(ini::readValue(kLoginSection, QStringLiteral("login_user"), settingsPath()),
                     user);
            QCOMPARE(ini::readValue(kLoginSection, QStringLiteral("login_pass"), settingsPath()),
                     password);
            QCOMPARE(loggedIn.size(), 1);
            QCOMPARE(loggedIn[0], (QVariantList{user.trimmed(), password.trimmed()}));
            // Held for the plan page, trimmed.
            QCOMPARE(p->service->account(), user.trimmed());
            QCOMPARE(p->service->password(), password.trimmed());
            // planPageUrl with the held, trimmed values must give the row's page.
            QCOMPARE(planPageUrl(kPlanUrl, p->service->account(), p->service->password()), page);
        } else {
            // One box with the row's text and an empty title.
            QCOMPARE(p->boxes.shown.size(), 1);
            QCOMPARE(p->boxes.shown[0].text, message);
            QCOMPARE(p->boxes.shown[0].title, QString());
            // No settings file: a refused login writes nothing.
            QVERIFY(!QFile::exists(settingsPath()));
            QVERIFY(loggedIn.isEmpty());
            // Nothing is held from a login that the service refused.
            QCOMPARE(p->service->account(), QString());
            QCOMPARE(p->service->password(), QString());
        }
        // Success closes the login panel; a failure leaves it open.
        QCOMPARE(shown(p->login), !success);
    }

    // What the window does with a login: its caption, the plan page as the
    // user, and the labels and the export box of a logged-in user.
    void loginInTheWindow_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("success");
        QTest::newRow("success") << QByteArray("ok|1") << true;
        QTest::newRow("failure") << QByteArray("null") << false;
        QTest::newRow("refusal holding ok inside a word")
            << QByteArray("token expired|please log in again") << false;
    }

    // Runs the whole main window with a scripted service information reply whose shop_url is
    // kPlanUrl and whose new_ver_desc is kPlatformList. It logs in through the window's own label
    // and panel, then checks the title, the page the browser was sent to, and which labels show.
    void loginInTheWindow()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, success);
        test::WindowHarness harness;
        harness.server().setResponse(
            kInfoPath, ScriptedResponse::text(("{\"shop_url\":\"" + kPlanUrl.toUtf8() +
                                               "\",\"new_ver_desc\":\"" + kPlatformList.toUtf8() +
                                               "\",\"annouce\":\"公告\"}")));
        harness.server().setResponse(kAccountPath, ScriptedResponse::text(reply));
        // The start-up delay stays pending: only the login opens a page.
        harness.windowOptions.startupDelay = std::chrono::hours(1);
        test::FakePageScript page; // goes after the window
        auto window = harness.startWindow(&page);
        // Before any login the title ends in a space; a successful login appends the trimmed
        // account after a dash.
        QCOMPARE(window->windowTitle(), QStringLiteral("Marovi(v1.6) "));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        // Clicking the LogIn label is what opens the login panel here.
        QTest::mouseClick(window->labels()[WindowLabel::LogIn], Qt::LeftButton);
        auto *loginFrame = window->findChild<QFrame *>(QStringLiteral("frame_login"));
        QVERIFY(loginFrame->isVisible());
        window->findChild<QLineEdit *>(QStringLiteral("login_user"))
            ->setText(QStringLiteral("  abc  "));
        window->findChild<QLineEdit *>(QStringLiteral("login_pass"))->setText(QStringLiteral("pw"));
        auto *loginButton = window->findChild<QPushButton *>(QStringLiteral("vip_login"));
        QTest::mouseClick(loginButton, Qt::LeftButton);
        QTRY_VERIFY(loginButton->isEnabled());

        // Empty after a failure, because the long start-up delay keeps any other page from being
        // opened.
        const QString navigated = window->browser()->navigatedUrl();
        if (success) {
            QVERIFY(harness.boxes.shown.isEmpty());
            QCOMPARE(window->windowTitle(), QStringLiteral("Marovi(v1.6) - abc"));
            QCOMPARE(navigated, QStringLiteral("http://127.0.0.1:9/plan?u=abc&p=pw&again=abc"));
        } else {
            QCOMPARE(harness.boxes.shown.size(), 1);
            QCOMPARE(window->windowTitle(), QStringLiteral("Marovi(v1.6) "));
            QCOMPARE(navigated, QString());
        }
        QCOMPARE(shown(loginFrame), !success);
        // After a success the LogIn and SignUp labels hide, and the copy, export caption and
        // copy-plan labels and the export box show. A failure gives the reverse, and the
        // announcement shows either way.
        for (WindowLabel name : {WindowLabel::LogIn, WindowLabel::SignUp})
            QCOMPARE(shown(window->labels()[name]), !success);
        for (WindowLabel name :
             {WindowLabel::CopyBetNumbers, WindowLabel::ExportCaption, WindowLabel::CopyPlan})
            QCOMPARE(shown(window->labels()[name]), success);
        QCOMPARE(shown(window->exportBox()), success);
        QVERIFY(shown(window->labels()[WindowLabel::Announcement]));
    }

    // The server stays silent for 1000 ms while the service waits only 300 ms, so the login ends
    // at the limit: the failed text, one notice, nothing held and no settings file.
    void loginWithoutAnswer()
    {
        m_server->setResponse(kAccountPath, ScriptedResponse::silence(1000));
        auto p = makePanels(300ms);
        QSignalSpy loggedIn(p->service, &AccountService::loggedIn);
        QSignalSpy ended(p->service, &AccountService::requestEnded);
        p->loginUser->setText(QStringLiteral("abc"));
        p->loginPass->setText(QStringLiteral("pw"));
        // The login panel was never opened; press shows it before clicking.
        p->press(p->loginButton);
        QTRY_VERIFY(p->loginButton->isEnabled());
        QCOMPARE(p->boxes.shown.size(), 1);
        QCOMPARE(p->boxes.shown[0].text, kLoginFailedText);
        // The slow network is told through the tray, once.
        QCOMPARE(ended.size(), 1);
        QCOMPARE(noticesCalledFor(ended), 1);
        QVERIFY(p->goToSignUp->isEnabled());
        QVERIFY(loggedIn.isEmpty());
        QCOMPARE(p->service->account(), QString());
        QVERIFY(!QFile::exists(settingsPath()));
    }

    // Each row blanks one box to spaces, or empties the platform list for reg_pt, while every
    // other box stays valid.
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

    // Every other field is valid and the reply would be a successful login, so a request that got
    // out would show up as a recorded request, a running exchange or a settings file.
    void emptyFieldsSendNothing()
    {
        QFETCH(int, panel);
        QFETCH(QString, box);
        setAccountReply("ok|1");
        auto p = makePanels();
        p->loginUser->setText(QStringLiteral("abc"));
        p->loginPass->setText(QStringLiteral("pw"));
        p->fillSignUp();
        if (box == QLatin1String("reg_pt"))
            p->platform->clear(); // a service information without platforms
        else
            p->window.findChild<QLineEdit *>(box)->setText(QStringLiteral("   "));

        if (panel == Login) {
            p->press(p->loginButton);
            // The login check shows kLoginEmpty and holds no account.
            QCOMPARE(p->boxes.shown.size(), 1);
            QCOMPARE(p->boxes.shown[0].text, kLoginEmpty);
            QCOMPARE(p->service->account(), QString());
        } else {
            p->showSignUp();
            p->press(p->signUpButton);
            QCOMPARE(p->boxes.shown.size(), 1);
            // For sign-up, only some message is required, its text is not pinned, and the panel
            // stays open.
            QVERIFY(!p->boxes.shown[0].text.isEmpty());
            QVERIFY(shown(p->signUp));
        }
        // No request was started: every request is an exchange of the client.
        QCOMPARE(p->exchangesRunning(), 0);
        QVERIFY(accountRequests().isEmpty());
        // Every button stays enabled, since no request was started to turn any off.
        for (QPushButton *button : p->buttons())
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

    // Starts one request and reads the five buttons' states while it runs. It then types into the
    // login boxes, waits for the start button to come back, and checks what was sent and saved.
    void buttonsDuringTheRequest()
    {
        QFETCH(int, panel);
        // The second argument is the delay, so the reply is held back 200 ms and the request is
        // still in flight when the buttons are read.
        setAccountReply(panel == Login ? "ok|1" : "ok", 200);
        auto p = makePanels();
        QSignalSpy loggedIn(p->service, &AccountService::loggedIn);
        p->loginUser->setText(QStringLiteral(" abc"));
        p->loginPass->setText(QStringLiteral("pw"));
        p->fillSignUp();

        QPushButton *start = panel == Login ? p->loginButton : p->signUpButton;
        start->parentWidget()->show();
        start->click();
        // The request is out: its answer comes from the event loop.
        QCOMPARE(p->exchangesRunning(), 1);
        QList<bool> during;
        // States in buttons() order, compared below against one list per panel.
        for (QPushButton *button : p->buttons())
            during << button->isEnabled();
        // Typed after the request left: the query, the saved login and the signal must still carry
        // the values from the moment of the press.
        p->loginUser->setText(QStringLiteral("typed meanwhile"));
        p->loginPass->setText(QStringLiteral("typed meanwhile"));
        QTRY_VERIFY(start->isEnabled());

        QCOMPARE(accountRequests().size(), 1);
        if (panel == Login) {
            // Login turns off itself and go to sign-up, while close and both sign-up buttons stay
            // on. The sent abc is the trimmed box, while the file keeps the leading space.
            QCOMPARE(during, (QList<bool>{false, false, true, true, true}));
            QCOMPARE(queryField(accountRequests()[0], "u"), QByteArray("abc"));
            QCOMPARE(ini::readValue(kLoginSection, QStringLiteral("login_user"), settingsPath()),
                     QStringLiteral(" abc"));
            QCOMPARE(ini::readValue(kLoginSection, QStringLiteral("login_pass"), settingsPath()),
                     QStringLiteral("pw"));
            QCOMPARE(loggedIn.size(), 1);
            QCOMPARE(loggedIn[0], (QVariantList{QStringLiteral("abc"), QStringLiteral("pw")}));
        } else {
            // Sign-up turns off itself and cancel; the three login buttons stay on.
            QCOMPARE(during, (QList<bool>{true, true, true, false, false}));
            // The sign-up's own values go into the login boxes.
            QCOMPARE(p->loginUser->text(), QStringLiteral("newbie"));
        }
        // Every button is back on once the reply has arrived.
        for (QPushButton *button : p->buttons())
            QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
    }

    // Key_Return is Enter on the main keyboard and Key_Enter the keypad one; enterSendsThePanel
    // adds the keypad modifier for the latter.
    void enterSendsThePanel_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("panel"); // the request sent, -1 for none
        QTest::newRow("Enter in the password box")
            << "login_pass" << int(Qt::Key_Return) << int(Login);
        QTest::newRow("keypad Enter in the password box")
            << "login_pass" << int(Qt::Key_Enter) << int(Login);
        // Enter in the login account box does not send the login, nor does Enter on the close
        // button.
        QTest::newRow("Enter in the account box") << "login_user" << int(Qt::Key_Return) << -1;
        QTest::newRow("Enter on the login button's neighbour")
            << "vip_closelogin" << int(Qt::Key_Return) << -1;
        QTest::newRow("Enter in the sign-up account")
            << "reg_user" << int(Qt::Key_Return) << int(SignUp);
        QTest::newRow("Enter in the sign-up password")
            << "reg_pass" << int(Qt::Key_Return) << int(SignUp);
        QTest::newRow("Enter in the e-mail box")
            << "reg_email" << int(Qt::Key_Enter) << int(SignUp);
        QTest::newRow("Enter in the platform list")
            << "reg_pt" << int(Qt::Key_Return) << int(SignUp);
        QTest::newRow("Enter in the platform account")
            << "user_shishicaiattachid" << int(Qt::Key_Return) << int(SignUp);
        QTest::newRow("Enter on the cancel button") << "vip_reg_undo" << int(Qt::Key_Return) << -1;
        QTest::newRow("another key in the password box") << "login_pass" << int(Qt::Key_A) << -1;
    }

    // Enter sends the panel as its button does, and like the button not
    // again while its request is on its way.
    void enterSendsThePanel()
    {
        // Each key is pressed twice in a row. With the reply held back 200 ms, the second press
        // comes while the first request is out, so each sending row expects one request and the
        // others none.
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(int, panel);
        setAccountReply(panel == Login ? "ok|1" : "ok", 200);
        auto p = makePanels();
        QSignalSpy loggedIn(p->service, &AccountService::loggedIn);
        p->loginUser->setText(QStringLiteral("abc"));
        p->loginPass->setText(QStringLiteral("pw"));
        p->fillSignUp();
        p->window.show();
        QWidget *target = p->window.findChild<QWidget *>(control);
        QVERIFY(target);
        // The target's panel is shown, since a hidden panel's controls send nothing.
        target->parentWidget()->show();
        const Qt::KeyboardModifiers modifiers =
            key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;

        QTest::keyClick(target, Qt::Key(key), modifiers);
        QTest::keyClick(target, Qt::Key(key), modifiers);
        // A login is waited for through loggedIn, and a sign-up until its button is on and its
        // panel closed. The other rows get 50 ms for any stray request to arrive.
        if (panel == Login)
            QVERIFY(loggedIn.wait(5000));
        else if (panel == SignUp)
            QTRY_VERIFY(p->signUpButton->isEnabled() && !shown(p->signUp));
        else
            QTest::qWait(50);

        const auto requests = accountRequests();
        QCOMPARE(requests.size(), panel < 0 ? 0 : 1);
        // The login sends the typed abc; the sign-up is recognised by a=reg.
        if (panel == Login)
            QCOMPARE(queryField(requests[0], "u"), QByteArray("abc"));
        else if (panel == SignUp)
            QCOMPARE(queryField(requests[0], "a"), QByteArray("reg"));
        // No message box: both panels were fully filled in.
        QVERIFY(p->boxes.shown.isEmpty());
    }

    // The keyboard goes on in the panel that opens.
    void openingAPanelFocusesItsFirstEmptyBox_data()
    {
        QTest::addColumn<int>("panel");
        QTest::addColumn<QString>("savedUser");
        QTest::addColumn<QString>("focused");
        QTest::newRow("login, empty") << int(Login) << ""
                                      << "login_user";
        QTest::newRow("login, account filled in") << int(Login) << "abc"
                                                  << "login_pass";
        QTest::newRow("sign-up") << int(SignUp) << "abc"
                                 << "reg_user";
    }

    // The window has to be active for QApplication::focusWidget to report the focus that opening a
    // panel gives. An account already in the login box sends focus to the password box, while the
    // sign-up panel starts at its account box whatever the login box holds.
    void openingAPanelFocusesItsFirstEmptyBox()
    {
        QFETCH(int, panel);
        QFETCH(QString, savedUser);
        QFETCH(QString, focused);
        auto p = makePanels();
        p->window.show();
        p->window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&p->window));
        p->loginUser->setText(savedUser);
        if (panel == Login)
            p->showLogin();
        else
            p->showSignUp();
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), focused);
    }

    // Sign-up succeeds only on the exact reply ok with status 200. Broken, ok with 500 and a null
    // padded with spaces are shown as messages, while a bare null or an empty reply gives
    // kSignUpFailedText.
    void signUp_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message"); // empty: success
        QTest::newRow("ok") << QByteArray("ok") << 200 << "";
        QTest::newRow("ok inside a word is a message") << QByteArray("broken") << 200 << "broken";
        QTest::newRow("null") << QByteArray("null") << 200 << kSignUpFailedText;
        QTest::newRow("empty reply") << QByteArray() << 200 << kSignUpFailedText;
        QTest::newRow("null with spaces is a message") << QByteArray(" null ") << 200 << " null ";
        QTest::newRow("message of two lines") << QByteArray("该账号已被注册[br]请换一个账号") << 200
                                              << QStringLiteral("该账号已被注册\r\n请换一个账号");
        QTest::newRow("ok with an error status") << QByteArray("ok") << 500 << "ok";
        QTest::newRow("5 MB reply") << QByteArray(5 * 1000 * 1000, 'x') << 200
                                    << QString(kMaxShownChars, u'x') + QChar(0x2026);
    }

    // The login boxes hold old beforehand, so a success can be seen copying the trimmed sign-up
    // values into them and a failure can be seen leaving them alone.
    void signUp()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(QString, message);
        const bool success = message.isEmpty();
        setAccountReply(reply, 0, status);
        auto p = makePanels();
        QSignalSpy ended(p->service, &AccountService::requestEnded);
        p->loginUser->setText(QStringLiteral("old"));
        p->loginPass->setText(QStringLiteral("old"));
        p->showSignUp();
        p->fillSignUp();

        p->press(p->signUpButton);
        QTRY_VERIFY(p->signUpButton->isEnabled());

        const auto requests = accountRequests();
        QCOMPARE(requests.size(), 1);
        // Trimmed values as typed: "#" reaches the service, "&" travels as it is.
        QCOMPARE(requests[0].decodedTarget(),
                 kAccountPath + "?a=reg&u=newbie&p=p#&1&pt=xpj&s=player 1&code=yydkw_ugrixrsw"
                                "&mac=00:1A:2B:3C:4D:5E&hash=E10ADC3949BA59ABBE56E057F20F883E"
                                "&e=a@b.cn");
        // Success fills the login boxes with newbie and p#&1 and brings the login panel up in
        // place of the sign-up one.
        if (success) {
            QVERIFY(p->boxes.shown.isEmpty());
            QCOMPARE(p->loginUser->text(), QStringLiteral("newbie"));
            QCOMPARE(p->loginPass->text(), QStringLiteral("p#&1"));
        } else {
            QCOMPARE(p->boxes.shown.size(), 1);
            QCOMPARE(p->boxes.shown[0].text, message);
            QCOMPARE(p->loginUser->text(), QStringLiteral("old"));
            // A failure leaves the sign-up boxes as typed, padding included.
            QCOMPARE(p->signUpUser->text(), QStringLiteral(" newbie "));
        }
        QCOMPARE(shown(p->signUp), !success);
        QCOMPARE(shown(p->login), success);
        // A sign-up writes no settings file, even on success.
        QVERIFY(!QFile::exists(settingsPath()));
        QCOMPARE(ended.size(), 1);
        QCOMPARE(noticesCalledFor(ended), status == 200 ? 0 : 1);
        // Cancel is back on after the reply, whatever the outcome.
        QVERIFY(p->cancelSignUp->isEnabled());
    }

    // Lists are comma-separated name|value items; each row gives a list, the names expected in the
    // box, a name to choose, and the value its sign-up should send.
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
        // The value follows the chosen item's position, so choosing A gives 2, not the 1 of AB,
        // whose name also contains A.
        QTest::newRow("a name inside another: the chosen item's value")
            << "AB|1,A|2" << QStringList{"AB", "A"} << "A"
            << "2";
        QTest::newRow("empty item skipped") << "甲|1,,乙|2" << QStringList{"甲", "乙"} << "乙"
                                            << "2";
        QTest::newRow("no value") << "甲" << QStringList{"甲"} << "甲"
                                  << "";
        // The name loses its inner blank in the box, and its value is still found by position.
        QTest::newRow("inner blank: the chosen item's value")
            << "新 葡京|x" << QStringList{"新葡京"} << "新葡京"
            << "x";
        // Only the first two fields of an item count: 甲|1|9 sends 1.
        QTest::newRow("further fields ignored") << "甲|1|9,乙|2" << QStringList{"甲", "乙"} << "甲"
                                                << "1";
        QTest::newRow("trailing comma") << "甲|1," << QStringList{"甲"} << "甲"
                                        << "1";
    }

    // Assistive tools see the platform list's items as showing only while
    // the sign-up panel is.
    void platformItemsShowOnlyWithThePanel()
    {
        auto p = makePanels();
        p->signUp->setPlatformList(QStringLiteral("甲|1,乙|2"));
        p->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p->window));
        const auto itemsInvisible = [&p] {
            QStringList states;
            QAccessibleInterface *list = QAccessible::queryAccessibleInterface(p->platform);
            QAccessibleInterface *items = list ? list->child(0) : nullptr;
            for (int i = 0; items && i < items->childCount(); ++i) {
                QAccessibleInterface *item = items->child(i);
                states << item->text(QAccessible::Name) + (item->state().invisible
                                                               ? QStringLiteral(" hidden")
                                                               : QStringLiteral(" showing"));
            }
            return states;
        };
        QCOMPARE(itemsInvisible(), (QStringList{"甲 hidden", "乙 hidden"}));
        p->showSignUp();
        QCOMPARE(itemsInvisible(), (QStringList{"甲 showing", "乙 showing"}));
        p->hidePanels();
        QCOMPARE(itemsInvisible(), (QStringList{"甲 hidden", "乙 hidden"}));
    }

    // The names are offered, and a sign-up sends the value that the list
    // gives the chosen name.
    void platformList()
    {
        // Checks the box against the row, then checks the value twice: through platformValueAt
        // with the chosen name's index, and as the GBK pt field of a real sign-up.
        QFETCH(QString, list);
        QFETCH(QStringList, names);
        QFETCH(QString, choice);
        QFETCH(QString, value);
        auto p = makePanels();
        p->signUp->setPlatformList(list);

        QStringList shownNames;
        for (int i = 0; i < p->platform->count(); ++i)
            shownNames << p->platform->itemText(i);
        QCOMPARE(shownNames, names);
        QCOMPARE(p->platform->currentIndex(), 0);
        QCOMPARE(platformValueAt(list, names.indexOf(choice)), value);
        QCOMPARE(signUpPlatformValue(*p, choice), toAnsi(value));

        // A service information without platforms keeps the list.
        p->platform->setCurrentIndex(p->platform->count() - 1);
        // The last item is selected before the empty list so the test can see that both the items
        // and the selection survive it.
        p->signUp->setPlatformList(QString());
        QCOMPARE(p->platform->count(), names.size());
        QCOMPARE(p->platform->currentIndex(), names.size() - 1);
        // The sign-up after it still sends the chosen item's value.
        QCOMPARE(signUpPlatformValue(*p, choice), toAnsi(value));
    }

    // Refilling resets the selection to the first item even after another was chosen, and the list
    // is held per panel.
    void platformRefreshSelectsTheFirstAgain()
    {
        auto p = makePanels();
        p->platform->setCurrentIndex(1);
        // Every service information fills the list again, as the window
        // does at each refresh.
        p->signUp->setPlatformList(kPlatformList);
        QCOMPARE(p->platform->currentText(), QStringLiteral("金沙"));
        QCOMPARE(signUpPlatformValue(*p, QStringLiteral("新葡京")), QByteArray("xpj"));

        // The list belongs to its panel: a panel built later has none.
        QWidget otherWindow;
        // Built with otherWindow as its first argument; its platform box is found there and starts
        // with no items.
        new SignUpPanel(&otherWindow, p->service, &p->boxes);
        QCOMPARE(otherWindow.findChild<QComboBox *>(QStringLiteral("reg_pt"))->count(), 0);
    }

    // Keep means the box is expected untouched. The rows show that section and key names match
    // regardless of case, that empty values replace nothing, that a quoted value keeps its padding
    // and is read as GBK, and that a value may itself hold =.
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
        // The no-file row writes nothing, so the saved login is read from a missing file.
        if (!settings.isEmpty()) {
            QFile file(settingsPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(settings);
        }
        auto p = makePanels();
        // Keep in both boxes shows which values the saved login replaces.
        p->loginUser->setText(QStringLiteral("keep"));
        p->loginPass->setText(QStringLiteral("keep"));
        p->loadSavedLogin();
        QCOMPARE(p->loginUser->text(), user);
        QCOMPARE(p->loginPass->text(), password);
    }

    // setTextFromIni fills a QLabel's text from key k of section s and adds no dynamic property to
    // a plain QObject. It is also called once with a null target, and the test only needs that
    // call to return.
    void setTextFromIniSetsTextProperties()
    {
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[s]\nk=value\n");
        file.close();

        QLabel label;
        setTextFromIni(SettingsLocation{settingsPath(), {}}, QStringLiteral("s"),
                       QStringLiteral("k"), &label);
        QCOMPARE(label.text(), QStringLiteral("value"));
        QObject plain;
        setTextFromIni(SettingsLocation{settingsPath(), {}}, QStringLiteral("s"),
                       QStringLiteral("k"), &plain);
        QVERIFY(plain.dynamicPropertyNames().isEmpty());
        setTextFromIni(SettingsLocation{settingsPath(), {}}, QStringLiteral("s"),
                       QStringLiteral("k"), nullptr);
    }
};

// MAROVI_TEST_MAIN runs PanelsTest; the moc file included after it holds the meta-object code for
// the Q_OBJECT class declared in this .cpp.
MAROVI_TEST_MAIN(PanelsTest)
#include "tst_panels.moc"
