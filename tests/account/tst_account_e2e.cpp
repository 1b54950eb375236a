// Sign-up and login from end to end: the real window, with its embedded
// browser, against the reference vendor service started for the test on a
// free loopback port. Only the message boxes and the tray are stand-ins.
#include "app/appstate.h"
#include "app/exporttextbox.h"
#include "app/tavik.h"
#include "page/mainweb.h"
#include "settings/ini.h"
#include "support/fakes.h"
#include "support/pagevalue.h"
#include "support/testmain.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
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
    QTemporaryDir m_appFolder;
    QTemporaryDir m_serviceData;
    QProcess m_service;
    QString m_serviceUrl;
    test::WindowFakes m_fakes;

    std::unique_ptr<Tavik> startClient()
    {
        resetAppState(); // a new process
        auto window = std::make_unique<Tavik>(
            m_fakes.options(m_appFolder.path(), m_serviceUrl, m_serviceUrl));
        window->load();
        // The start-up delay opens the page at once instead of after 2 s.
        window->delay_timer.setInterval(1);
        window->show();
        return window;
    }

    // The texts of the message boxes shown so far, for failure reports.
    QString boxesShown() const
    {
        QStringList texts;
        for (const auto &box : m_fakes.boxes.shown)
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
        QVERIFY(m_appFolder.isValid() && m_serviceData.isValid());
        QVERIFY(QDir(m_appFolder.path()).mkdir(QStringLiteral("cfg")));
        const quint16 port = freePort();
        QVERIFY(port != 0);
        m_service.start(QStringLiteral(VENDOR_SERVICE_PATH),
                        {QStringLiteral("--port"), QString::number(port), QStringLiteral("--data"),
                         m_serviceData.path()});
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
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(window->tavik_main_web->isVisible(), kStartMs);
        QCOMPARE(window->windowTitle(), QStringLiteral("Marovi(v1.6) "));
        QCOMPARE(window->reg_pt->count(), 3);

        // Sign up: the new account comes back in the login panel.
        QTest::mouseClick(window->tips_label[2], Qt::LeftButton);
        QVERIFY(window->frame_reg->isVisible());
        // Typed in as an input method would (key clicks carry ASCII only).
        window->reg_user->insert(QStringLiteral(" ") + account);
        QTest::keyClicks(window->reg_pass, password + QStringLiteral(" "));
        window->reg_email->selectAll(); // over the "@" that the box starts with
        QTest::keyClicks(window->reg_email, QStringLiteral("zhang@example.cn"));
        window->user_shishicaiattachid->insert(QStringLiteral("玩家01"));
        window->reg_pt->setCurrentIndex(1); // 新葡京
        QTest::mouseClick(window->vip_reg, Qt::LeftButton);
        QVERIFY2(m_fakes.boxes.shown.isEmpty(), qPrintable(boxesShown()));
        QVERIFY(window->frame_login->isVisible());
        QVERIFY(!window->frame_reg->isVisible());
        QCOMPARE(window->login_user->text(), account);
        QCOMPARE(window->login_pass->text(), password);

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
        QCOMPARE(record["mac"].toString(), appState().machineIdentifier);
        QCOMPARE(record["hash"].toString(), appState().machineHash);

        // Log in: remembered, shown in the caption, and the plan page opens.
        QTest::mouseClick(window->vip_login, Qt::LeftButton);
        QVERIFY2(m_fakes.boxes.shown.isEmpty(), qPrintable(boxesShown()));
        const QString settings = m_appFolder.filePath(QStringLiteral("cfg/cfg.ini"));
        const QString section = QStringLiteral("vip_user_info");
        QCOMPARE(ini::ini_read(section, QStringLiteral("login_user"), settings), account);
        QCOMPARE(ini::ini_read(section, QStringLiteral("login_pass"), settings), password);
        QCOMPARE(window->windowTitle(), "Marovi(v1.6) - " + account);
        QVERIFY(!window->frame_login->isVisible());
        QVERIFY(window->outplan->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(planPageShown(window->tavik_main_web), kPageMs);

        // Start again: the saved login is offered, and one click logs in.
        window.reset();
        window = startClient();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(window->login_user->text(), account);
        QCOMPARE(window->login_pass->text(), password);
        QTRY_VERIFY_WITH_TIMEOUT(window->tavik_main_web->isVisible(), kStartMs);
        QTest::mouseClick(window->tips_label[1], Qt::LeftButton);
        QVERIFY(window->frame_login->isVisible());
        QTest::mouseClick(window->vip_login, Qt::LeftButton);
        QVERIFY2(m_fakes.boxes.shown.isEmpty(), qPrintable(boxesShown()));
        QCOMPARE(window->windowTitle(), "Marovi(v1.6) - " + account);
        QTRY_VERIFY_WITH_TIMEOUT(planPageShown(window->tavik_main_web), kPageMs);

        // Last: the bet numbers of the plan page reach the export box.
        QTRY_VERIFY_WITH_TIMEOUT(window->outplan->text().startsWith(QStringLiteral("投注期:")),
                                 kExportMs);
        static const QRegularExpression exportForm(
            QStringLiteral("^投注期:[^\\r\\n]+\\r\\n[\\d\\s*,]*\\d[\\d\\s*,]* \\r\\n$"));
        QVERIFY2(exportForm.match(window->outplan->text()).hasMatch(),
                 qPrintable(window->outplan->text()));
    }
};

MAROVI_TEST_MAIN(AccountEndToEndTest)
#include "tst_account_e2e.moc"
