// The browser's start-up report stays out of the terminal unless the user
// asks for it through QT_LOGGING_RULES.
#include "support/testmain.h"

#include <QProcess>

class WebEngineLogTest : public QObject
{
    Q_OBJECT

private slots:
    // A null rules string leaves QT_LOGGING_RULES unset in the child. Only the rows whose rules
    // switch on the webenginecontext category, by name or by a wildcard, expect the report.
    void startupReport_data()
    {
        QTest::addColumn<QString>("rules"); // QT_LOGGING_RULES; none when null
        QTest::addColumn<bool>("reported");
        QTest::newRow("no rules") << QString() << false;
        QTest::newRow("rules of other things")
            << QStringLiteral("qt.qpa.*.debug=false;qt.network.ssl=true") << false;
        QTest::newRow("asked for") << QStringLiteral("qt.webenginecontext.info=true") << true;
        QTest::newRow("asked for with a pattern") << QStringLiteral("qt.webengine*=true") << true;
    }

    void startupReport()
    {
        QFETCH(QString, rules);
        QFETCH(bool, reported);
        QProcess host;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both variables are cleared so that a value from the runner's own environment or a
        // logging configuration file cannot turn the category on or off behind a row's back.
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        env.remove(QStringLiteral("QT_LOGGING_CONF"));
        if (!rules.isNull())
            env.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
        // The offscreen platform lets the host start without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        host.setProcessEnvironment(env);
        host.start(QStringLiteral(WEBENGINELOG_HOST));
        QVERIFY(host.waitForFinished(60000));
        QCOMPARE(host.exitStatus(), QProcess::NormalExit);
        QCOMPARE(host.exitCode(), 0);
        // Standard output must hold exactly the host's one line, so any report can only appear on
        // standard error.
        QCOMPARE(host.readAllStandardOutput(), QByteArray("browser started\n"));
        const QByteArray errors = host.readAllStandardError();
        // The error text is the failure message, so a wrong result shows what the browser actually
        // wrote.
        QVERIFY2(errors.contains("qt.webenginecontext") == reported, errors.constData());
        QCOMPARE(errors.contains("Init Parameters:"), reported);
    }
};

MAROVI_TEST_MAIN(WebEngineLogTest)
#include "tst_webenginelog.moc"
