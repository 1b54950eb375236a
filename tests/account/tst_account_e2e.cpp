// Sign-up and login from end to end: the real window, with its embedded
// browser, against the reference vendor service started for the test on a
// free loopback port. Only the message boxes and the tray are stand-ins.
#include "account/accountservice.h"
#include "app/mainwindow.h"
#include "export/exporttextbox.h"
#include "page/mainweb.h"
#include "settings/ini.h"
#include "support/pagevalue.h"
#include "support/testmain.h"
#include "support/windowharness.h"
#include "ui/labelstrip.h"

#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

using namespace marovi;

namespace {

constexpr int kStartMs = 5000;
constexpr int kPageMs = 20000;
// The export box is rewritten every second once the plan page is there.
constexpr int kExportMs = 10000;

quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace

class AccountEndToEndTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_serviceData;
    QProcess m_service;
    QString m_serviceUrl;
    QByteArray m_serviceLog; // the service's line for each request
    // The application folder with cfg/, and the stand-ins.
    test::WindowHarness m_harness;

    // The client as a new process starts it: a window on the application
    // folder and the service, through its start-up sequence, then shown.
    std::unique_ptr<MainWindow> startClient()
    {
        // The plan page opens soon after the start, not after the real 2 s.
        m_harness.windowOptions.startupDelay = std::chrono::milliseconds(50);
        AppConfig config = m_harness.config();
        config.serviceBaseUrl = m_serviceUrl;
        config.timeSourceUrl = m_serviceUrl;
        auto window = std::make_unique<MainWindow>(config, m_harness.windowOptions);
        QSignalSpy started(window.get(), &MainWindow::started);
        window->start();
        if (!started.wait(kStartMs))
            return nullptr;
        window->show();
        return window;
    }

    template <typename Control>
    static Control *control(const MainWindow &window, const char *name)
    {
        return window.findChild<Control *>(QLatin1String(name));
    }

    // The texts of the message boxes shown so far, for failure reports.
    QString boxesShown() const
    {
        QStringList texts;
        for (const auto &box : m_harness.boxes.shown)
            texts << box.text;
        return texts.join(QStringLiteral(" / "));
    }

    bool planPageShown(MainWeb *web)
    {
        const QVariant numbers = test::pageValue(web->page(),
                                                 QStringLiteral("typeof tzNums === 'string' && "
                                                                "tzNums.length > 0 ? tzNums : ''"),
                                                 kStartMs);
        return !numbers.toString().isEmpty();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_serviceData.isValid());
        const quint16 port = freePort();
        QVERIFY(port != 0);
        m_service.start(QStringLiteral(VENDOR_SERVICE_PATH),
                        {QStringLiteral("--port"), QString::number(port), QStringLiteral("--data"),
                         m_serviceData.path(), QStringLiteral("--verbose")});
        QVERIFY(m_service.waitForStarted(kStartMs));
        QTRY_VERIFY_WITH_TIMEOUT(
            [port] {
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, port);
                return probe.waitForConnected(200);
            }(),
            kStartMs);
        m_serviceUrl = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    }

    void cleanupTestCase()
    {
        m_service.terminate();
        if (!m_service.waitForFinished(kStartMs))
            m_service.kill();
        m_service.waitForFinished(kStartMs);
    }

    void signUpLogInAndComeBack()
    {
        const QString account = QStringLiteral("张三e2e");
        const QString password = QStringLiteral("pa#s?s w0rd");

        auto window = startClient();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(window->browser()->isVisible(), kStartMs);
        QCOMPARE(window->windowTitle(), QStringLiteral("Marovi(v1.6) "));
        QCOMPARE(control<QComboBox>(*window, "reg_pt")->count(), 3);

        // Sign up: the new account comes back in the login panel.
        QTest::mouseClick(window->labels()[WindowLabel::SignUp], Qt::LeftButton);
        QVERIFY(control<QFrame>(*window, "frame_reg")->isVisible());
        // Typed in as an input method would (key clicks carry ASCII only).
        control<QLineEdit>(*window, "reg_user")->insert(QStringLiteral(" ") + account);
        QTest::keyClicks(control<QLineEdit>(*window, "reg_pass"), password + QStringLiteral(" "));
        auto *email = control<QLineEdit>(*window, "reg_email");
        email->selectAll(); // over the "@" that the box starts with
        QTest::keyClicks(email, QStringLiteral("zhang@example.cn"));
        control<QLineEdit>(*window, "user_shishicaiattachid")->insert(QStringLiteral("玩家01"));
        control<QComboBox>(*window, "reg_pt")->setCurrentIndex(1); // 新葡京
        auto *signUpButton = control<QPushButton>(*window, "vip_reg");
        QTest::mouseClick(signUpButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(signUpButton->isEnabled(), kStartMs);
        QVERIFY2(m_harness.boxes.shown.isEmpty(), qPrintable(boxesShown()));
        QVERIFY(control<QFrame>(*window, "frame_login")->isVisible());
        QVERIFY(!control<QFrame>(*window, "frame_reg")->isVisible());
        QCOMPARE(control<QLineEdit>(*window, "login_user")->text(), account);
        QCOMPARE(control<QLineEdit>(*window, "login_pass")->text(), password);

        // The service holds the account with everything the client sent.
        QFile accounts(m_serviceData.filePath(QStringLiteral("accounts.json")));
        QVERIFY(accounts.open(QIODevice::ReadOnly));
        const QJsonObject record =
            QJsonDocument::fromJson(accounts.readAll())["accounts"].toArray().last().toObject();
        QCOMPARE(record["account"].toString(), account);
        QCOMPARE(record["platform"].toString(), QStringLiteral("xpj"));
        QCOMPARE(record["platform_account"].toString(), QStringLiteral("玩家01"));
        QCOMPARE(record["email"].toString(), QStringLiteral("zhang@example.cn"));
        QCOMPARE(record["code"].toString(), QStringLiteral("yydkw_ugrixrsw"));
        QCOMPARE(record["mac"].toString(), window->config().machineIdentifier);
        QCOMPARE(record["hash"].toString(), window->config().machineHash);

        // Log in: remembered, shown in the caption, and the plan page opens.
        QSignalSpy loggedIn(window->accounts(), &AccountService::loggedIn);
        auto *loginButton = control<QPushButton>(*window, "vip_login");
        QTest::mouseClick(loginButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(loginButton->isEnabled(), kStartMs);
        QVERIFY2(m_harness.boxes.shown.isEmpty(), qPrintable(boxesShown()));
        QCOMPARE(loggedIn.size(), 1);
        const QString settings = m_harness.settingsPath();
        const QString section = QStringLiteral("vip_user_info");
        QCOMPARE(ini::readValue(section, QStringLiteral("login_user"), settings), account);
        QCOMPARE(ini::readValue(section, QStringLiteral("login_pass"), settings), password);
        QCOMPARE(window->windowTitle(), "Marovi(v1.6) - " + account);
        QVERIFY(!control<QFrame>(*window, "frame_login")->isVisible());
        QVERIFY(window->exportBox()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(planPageShown(window->browser()), kPageMs);
        // The browser asked for the plan page with the account in GBK, as
        // the login request sent it; the service reads nothing else.
        m_serviceLog += m_service.readAllStandardError();
        QVERIFY2(m_serviceLog.contains("/plan?u=%D5%C5%C8%FDe2e&p="), m_serviceLog.constData());

        // Start again: the saved login is offered, and one click logs in.
        window.reset();
        window = startClient();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(control<QLineEdit>(*window, "login_user")->text(), account);
        QCOMPARE(control<QLineEdit>(*window, "login_pass")->text(), password);
        QTRY_VERIFY_WITH_TIMEOUT(window->browser()->isVisible(), kStartMs);
        QTest::mouseClick(window->labels()[WindowLabel::LogIn], Qt::LeftButton);
        QVERIFY(control<QFrame>(*window, "frame_login")->isVisible());
        QSignalSpy loggedInAgain(window->accounts(), &AccountService::loggedIn);
        loginButton = control<QPushButton>(*window, "vip_login");
        QTest::mouseClick(loginButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(loginButton->isEnabled(), kStartMs);
        QVERIFY2(m_harness.boxes.shown.isEmpty(), qPrintable(boxesShown()));
        QCOMPARE(loggedInAgain.size(), 1);
        QCOMPARE(window->windowTitle(), "Marovi(v1.6) - " + account);
        QTRY_VERIFY_WITH_TIMEOUT(planPageShown(window->browser()), kPageMs);

        // Last: the bet numbers of the plan page reach the export box.
        ExportTextBox *outplan = control<ExportTextBox>(*window, "outplan");
        QCOMPARE(outplan, window->exportBox());
        QTRY_VERIFY_WITH_TIMEOUT(outplan->text().startsWith(QStringLiteral("投注期:")), kExportMs);
        static const QRegularExpression exportForm(
            QStringLiteral("^投注期:[^\\r\\n]+\\r\\n[\\d\\s*,]*\\d[\\d\\s*,]* \\r\\n$"));
        QVERIFY2(exportForm.match(outplan->text()).hasMatch(), qPrintable(outplan->text()));
    }
};

MAROVI_TEST_MAIN(AccountEndToEndTest)
#include "tst_account_e2e.moc"
