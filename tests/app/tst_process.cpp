// The program as a whole process: it stops promptly and quietly when asked,
// even while it is still waiting for the service at start-up.
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QProcess>

#include <csignal>

class ProcessTest : public QObject
{
    Q_OBJECT

private slots:
    void stopRequestEndsTheProcess_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void stopRequestEndsTheProcess()
    {
        QFETCH(int, signal);
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        client.setProcessEnvironment(env);
        client.start(QStringLiteral(MAROVI_BINARY));
        QVERIFY(client.waitForStarted());
        QTest::qWait(1500);
        QCOMPARE(client.state(), QProcess::Running);
        const auto pid = static_cast<pid_t>(client.processId());
        QVERIFY(pid > 0); // kill(0) or kill(-1) would reach far more than the client

        QElapsedTimer elapsed;
        elapsed.start();
        ::kill(pid, signal);
        QVERIFY(client.waitForFinished(5000));
        QVERIFY(elapsed.elapsed() < 3000);
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 0);
    }
};

MAROVI_TEST_MAIN(ProcessTest)
#include "tst_process.moc"
