// The optional start-up script: started detached and never waited for, and
// not started at all when another user could have put or changed it.
#include "app/startupscript.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace marovi;

// Each test builds its own temporary application folder with a cfg subfolder, optionally writes
// cfg/reg.sh, and calls runStartupScript on that folder.
class StartupScriptTest : public QObject
{
    Q_OBJECT

private slots:
    void startupScriptRunsDetached_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("runs");
        QTest::newRow("none") << QByteArray() << false;
        // The script writes "started" at once and "done" only after three seconds. Since "started"
        // is checked in the application folder, that folder must be the script's working
        // directory.
        QTest::newRow("slow script is not waited for")
            << QByteArray("echo noise; echo started > started; sleep 3; echo done > done\n")
            << true;
        // Exit code 3 must not make the call fail or wait; only the script's start is checked.
        QTest::newRow("failing script is ignored")
            << QByteArray("echo started > started; exit 3\n") << true;
    }

    void startupScriptRunsDetached()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, runs);
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("cfg")));
        if (!script.isEmpty()) {
            QFile file(folder.filePath(QStringLiteral("cfg/reg.sh")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(script);
        }

        QElapsedTimer elapsed;
        elapsed.start();
        runStartupScript(folder.path());
        // The two-second bound is below the script's three-second sleep, so the call returning in
        // time shows it did not wait.
        QVERIFY(elapsed.elapsed() < 2000);

        const QString started = folder.filePath(QStringLiteral("started"));
        if (runs) {
            QTRY_VERIFY(QFile::exists(started));
            QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("done"))));
        } else {
            // A short wait gives a wrongly started script time to write its file before its
            // absence is checked.
            QTest::qWait(100);
            QVERIFY(!QFile::exists(started));
        }
    }

    // A script that another user could have put or changed is not run.
    void startupScriptOthersCouldChangeIsNotRun_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::newRow("cfg writable by others") << "cfg";
        QTest::newRow("script writable by others") << "script";
        QTest::newRow("script of another user") << "foreign";
    }

    void startupScriptOthersCouldChangeIsNotRun()
    {
        QFETCH(QString, setup);
        QTemporaryDir folder;
        const QString cfg = folder.filePath(QStringLiteral("cfg"));
        const QString script = cfg + QStringLiteral("/reg.sh");
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("cfg")));
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("echo started > started\n");
        file.close();
        // The cfg row changes the folder's mode, while the other rows change the script itself.
        const QByteArray path = QFile::encodeName(setup == QLatin1String("cfg") ? cfg : script);
        if (setup == QLatin1String("foreign")) {
            // Giving the file to uid 65534 needs root. Without it, the row is skipped.
            if (::chown(path.constData(), 65534, 65534) != 0)
                QSKIP("making a file of another user needs the superuser");
        } else {
            QVERIFY(::chmod(path.constData(), 0777) == 0);
        }

        // The test fails if this warning is not emitted, so the refusal must also be reported.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("reg\\.sh is not run: another user "
                                                               "could have changed it$")));
        runStartupScript(folder.path());
        // The 300 ms wait gives a script that was started anyway time to create "started".
        QTest::qWait(300);
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("started"))));
    }
};

QTEST_GUILESS_MAIN(StartupScriptTest)
#include "tst_startupscript.moc"
