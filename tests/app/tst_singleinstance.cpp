// One client per application folder: the claim, the request of a later
// start, a channel that only the user can reach, and the whole program as
// processes started from folders of their own.
#include "app/singleinstance.h"
#include "support/testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace marovi;
using namespace std::chrono_literals;

namespace {

bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace

class SingleInstanceTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folders;
    // The user's runtime folder for this test: the user's, closed to others.
    QString m_runtime;

    SingleInstanceOptions options() const
    {
        SingleInstanceOptions options;
        options.runtimeFolder = m_runtime;
        return options;
    }

    // Whether a client holds the channel of folder, seen as a later start
    // would see it (the connection carries no request).
    bool held(const QString &folder) const
    {
        QLocalSocket socket;
        socket.connectToServer(SingleInstance(folder, nullptr, options()).socketPath());
        const bool connected = socket.waitForConnected(1000);
        socket.abort();
        return connected;
    }

    // A new empty folder.
    QString folder(const QString &name) const
    {
        QDir(m_folders.path()).mkpath(name);
        return m_folders.filePath(name);
    }

    // The program in a folder of its own: a hard link to the built program
    // where the file system allows one, else a copy. The program finds its
    // application folder through the name it was started by.
    QString programIn(const QString &name) const
    {
        const QString target = folder(name) + QStringLiteral("/marovi");
        if (!QFile::exists(target) &&
            ::link(MAROVI_BINARY, QFile::encodeName(target).constData()) != 0)
            QFile::copy(QStringLiteral(MAROVI_BINARY), target);
        return target;
    }

    void startClient(QProcess &client, const QString &program) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start(program);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folders.isValid());
        // Open to the way through, as the folders above a runtime folder are.
        QVERIFY(setMode(m_folders.path(), 0755));
        m_runtime = folder(QStringLiteral("run"));
        QVERIFY(setMode(m_runtime, 0700));
    }

    void namesFollowTheFolder()
    {
        const QString a = folder(QStringLiteral("names/a"));
        const QString b = folder(QStringLiteral("names/b"));
        const QString link = m_folders.filePath(QStringLiteral("names/link-to-a"));
        QVERIFY(QFile::link(a, link));

        const QString name = SingleInstance::channelName(a);
        QVERIFY(name.startsWith(QStringLiteral("marovi-")));
        QCOMPARE(SingleInstance::channelName(a + QStringLiteral("/")), name);
        QCOMPARE(SingleInstance::channelName(link), name);
        QVERIFY(SingleInstance::channelName(b) != name);
        QCOMPARE(SingleInstance(a, nullptr, options()).socketPath(),
                 m_runtime + QLatin1Char('/') + name);
    }

    void oneClaimPerFolder()
    {
        const QString a = folder(QStringLiteral("claims/a"));
        const QString b = folder(QStringLiteral("claims/b"));
        auto first = std::make_unique<SingleInstance>(a, nullptr, options());
        QVERIFY(first->claim());
        QVERIFY(first->claim()); // again: still ours
        QVERIFY(!SingleInstance(a, nullptr, options()).claim());
        QVERIFY(SingleInstance(b, nullptr, options()).claim());
        QVERIFY(held(a));
        // Only the user can reach the channel.
        QCOMPARE(QFileInfo(m_runtime).permissions(),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                     QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);

        // The claim goes with its holder; what it leaves is cleared by the
        // next one.
        first.reset();
        QVERIFY(!held(a));
        QVERIFY(SingleInstance(a, nullptr, options()).claim());
    }

    // A socket of the user's already at the channel's place, left by a
    // holder that ended or bound by a stray process, is taken over by the
    // claim: later starts reach the client that holds the lock.
    void socketInTheWayIsTakenOver()
    {
        const QString a = folder(QStringLiteral("inway/a"));
        SingleInstance running(a, nullptr, options());
        QLocalServer stray;
        QVERIFY(stray.listen(running.socketPath()));
        QVERIFY(running.claim());
        QSignalSpy requests(&running, &SingleInstance::activationRequested);

        SingleInstance later(a, nullptr, options());
        QVERIFY(!later.claim());
        QSignalSpy handedOver(&later, &SingleInstance::handedOver);
        later.activateRunning();
        QVERIFY(handedOver.wait(5000));
        QCOMPARE(handedOver.at(0).at(0).toBool(), true);
        QCOMPARE(requests.count(), 1);
    }

    void laterStartBringsTheRunningOneForward()
    {
        const QString a = folder(QStringLiteral("forward/a"));
        SingleInstance running(a, nullptr, options());
        QVERIFY(running.claim());
        QSignalSpy requests(&running, &SingleInstance::activationRequested);

        SingleInstance later(a, nullptr, options());
        QVERIFY(!later.claim());
        QSignalSpy handedOver(&later, &SingleInstance::handedOver);
        later.activateRunning();
        // Never from inside the call.
        QVERIFY(handedOver.isEmpty());
        QVERIFY(handedOver.wait(5000));
        QCOMPARE(handedOver.count(), 1);
        QCOMPARE(handedOver.at(0).at(0).toBool(), true);
        QCOMPARE(requests.count(), 1);
        QTest::qWait(50);
        QCOMPARE(handedOver.count(), 1);
        QCOMPARE(requests.count(), 1);
    }

    void handOverWithoutAnAnswer_data()
    {
        QTest::addColumn<bool>("listener");
        QTest::newRow("nobody holds the folder") << false;
        QTest::newRow("the holder never answers") << true;
    }

    void handOverWithoutAnAnswer()
    {
        QFETCH(bool, listener);
        const QString a = folder(QStringLiteral("silent/a"));
        SingleInstanceOptions quick = options();
        quick.answerLimit = 300ms;
        QLocalServer silent;
        if (listener)
            QVERIFY(silent.listen(SingleInstance(a, nullptr, quick).socketPath()));

        SingleInstance later(a, nullptr, quick);
        QSignalSpy handedOver(&later, &SingleInstance::handedOver);
        QElapsedTimer elapsed;
        elapsed.start();
        later.activateRunning();
        QVERIFY(handedOver.isEmpty());
        QVERIFY(handedOver.wait(5000));
        QCOMPARE(handedOver.at(0).at(0).toBool(), false);
        if (listener)
            QVERIFY(elapsed.elapsed() >= 250);
        QTest::qWait(400);
        QCOMPARE(handedOver.count(), 1);
    }

    void limits()
    {
        QCOMPARE(kActivationAnswerLimit, 3000ms);
        QCOMPARE(kActivationRequestLimit, 1000ms);
    }

    // Connections that say nothing are closed in time, and never more than
    // a few are held: a later start still gets through.
    void idleConnectionsDoNotBlockALaterStart()
    {
        const QString a = folder(QStringLiteral("idle/a"));
        SingleInstanceOptions quick = options();
        quick.requestLimit = 300ms;
        quick.maxConnections = 4;
        SingleInstance running(a, nullptr, quick);
        QVERIFY(running.claim());
        QSignalSpy requests(&running, &SingleInstance::activationRequested);

        std::vector<std::unique_ptr<QLocalSocket>> idle;
        for (int i = 0; i < 200; ++i) {
            idle.push_back(std::make_unique<QLocalSocket>());
            idle.back()->connectToServer(running.socketPath());
        }
        const auto open = [&idle] {
            return std::count_if(idle.begin(), idle.end(), [](const auto &socket) {
                return socket->state() == QLocalSocket::ConnectedState;
            });
        };
        QTRY_VERIFY(open() <= 4);

        SingleInstance later(a, nullptr, quick);
        QSignalSpy handedOver(&later, &SingleInstance::handedOver);
        later.activateRunning();
        QVERIFY(handedOver.wait(5000));
        QCOMPARE(handedOver.at(0).at(0).toBool(), true);
        QCOMPARE(requests.count(), 1);
        // The last ones are closed once their time is up.
        QTRY_COMPARE_WITH_TIMEOUT(open(), 0, 2000);
    }

    // A runtime folder that is not closed to others is not used: the client
    // says so and runs, unguarded, leaving nothing there.
    void unfitRuntimeFolderRunsUnguarded_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::newRow("open to everyone") << "0777";
        QTest::newRow("open to enter") << "0711";
        QTest::newRow("sticky, open to everyone") << "1777";
        QTest::newRow("missing") << "missing";
        QTest::newRow("a link to a private folder") << "link";
        QTest::newRow("another user's") << "foreign";
    }

    void unfitRuntimeFolderRunsUnguarded()
    {
        QFETCH(QString, setup);
        const QString a = folder(QStringLiteral("unfit/a"));
        const QString runtime = m_folders.filePath(QStringLiteral("unfit/run-") + setup);
        if (setup == QLatin1String("link")) {
            QVERIFY(QFile::link(m_runtime, runtime));
        } else if (setup != QLatin1String("missing")) {
            QVERIFY(QDir().mkpath(runtime));
            QVERIFY(setMode(runtime, setup == QLatin1String("foreign")
                                         ? 0700
                                         : mode_t(setup.toUInt(nullptr, 8))));
            if (setup == QLatin1String("foreign") &&
                ::chown(QFile::encodeName(runtime).constData(), 65534, 65534) != 0)
                QSKIP("making a folder of another user needs the superuser");
        }
        const QStringList before = QDir(m_runtime).entryList(QDir::AllEntries | QDir::Hidden);
        SingleInstanceOptions unfit;
        unfit.runtimeFolder = runtime;
        for (int start = 0; start < 2; ++start) {
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral(
                                     "^marovi: cannot watch for a second start .*running "
                                     "without that guard$")));
            QVERIFY(SingleInstance(a, nullptr, unfit).claim());
        }
        if (setup != QLatin1String("missing") && setup != QLatin1String("link"))
            QVERIFY(QDir(runtime).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        QCOMPARE(QDir(m_runtime).entryList(QDir::AllEntries | QDir::Hidden), before);
    }

    // The program itself: a second start from the same folder ends at once
    // and leaves the first running; a copy in another folder runs on its
    // own.
    void secondStartFromTheSameFolderEnds()
    {
        const QString first = programIn(QStringLiteral("programs/a"));
        const QString other = programIn(QStringLiteral("programs/b"));
        QProcess running;
        startClient(running, first);
        QVERIFY(running.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return held(QFileInfo(first).path()); }, 20000));

        QProcess second;
        QElapsedTimer elapsed;
        elapsed.start();
        startClient(second, first);
        QVERIFY(second.waitForFinished(10000));
        QVERIFY2(elapsed.elapsed() < 5000, qPrintable(QString::number(elapsed.elapsed())));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);

        QProcess elsewhere;
        startClient(elsewhere, other);
        QVERIFY(elsewhere.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return held(QFileInfo(other).path()); }, 20000));
        QCOMPARE(elsewhere.state(), QProcess::Running);
        QCOMPARE(running.state(), QProcess::Running);

        for (QProcess *client : {&running, &elsewhere}) {
            client->kill();
            QVERIFY(client->waitForFinished(10000));
        }
    }

    // Another user starts first and tries to take the channel's place, its
    // lock's, and many connections; the client still starts and a second
    // start of the user's still finds it.
    void anotherUserCannotTakeTheChannel()
    {
        if (::geteuid() != 0)
            QSKIP("acting as a second user needs the superuser (setpriv to nobody)");
        const QString program = programIn(QStringLiteral("intruded/a"));
        const QString socket =
            SingleInstance(QFileInfo(program).path(), nullptr, options()).socketPath();
        QProcess intruder;
        intruder.start(QStringLiteral("setpriv"),
                       {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                        QStringLiteral("--clear-groups"), QStringLiteral(INSTANCE_INTRUDER), socket,
                        QStringLiteral("1000")});
        QVERIFY(intruder.waitForReadyRead(30000));
        QCOMPARE(intruder.readAllStandardOutput(), QByteArray("bound=0 locked=0 connected=0\n"));

        QProcess running;
        startClient(running, program);
        QVERIFY(running.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return held(QFileInfo(program).path()); }, 20000));
        QProcess second;
        startClient(second, program);
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(running.state(), QProcess::Running);

        intruder.closeWriteChannel();
        QVERIFY(intruder.waitForFinished(10000));
        running.kill();
        QVERIFY(running.waitForFinished(10000));
    }
};

MAROVI_TEST_MAIN(SingleInstanceTest)
#include "tst_singleinstance.moc"
