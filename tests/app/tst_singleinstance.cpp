// One client per application folder: the claim, the request of a later
// start, and the whole program as processes started from folders of their
// own.
#include "app/singleinstance.h"
#include "support/testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>
#include <unistd.h>

using namespace marovi;
using namespace std::chrono_literals;

namespace {

// Whether a client holds the name of folder, seen as a later start would
// see it (the connection carries no request).
bool held(const QString &folder)
{
    QLocalSocket socket;
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(SingleInstance::serverName(folder));
    const bool connected = socket.waitForConnected(1000);
    socket.abort();
    return connected;
}

} // namespace

class SingleInstanceTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folders;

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

    static void startClient(QProcess &client, const QString &program)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start(program);
    }

private slots:
    void initTestCase() { QVERIFY(m_folders.isValid()); }

    void namesFollowTheFolder()
    {
        const QString a = folder(QStringLiteral("names/a"));
        const QString b = folder(QStringLiteral("names/b"));
        const QString link = m_folders.filePath(QStringLiteral("names/link-to-a"));
        QVERIFY(QFile::link(a, link));

        const QString name = SingleInstance::serverName(a);
        QVERIFY(name.startsWith(QStringLiteral("marovi-%1-").arg(::getuid())));
        QCOMPARE(SingleInstance::serverName(a + QStringLiteral("/")), name);
        QCOMPARE(SingleInstance::serverName(link), name);
        QVERIFY(SingleInstance::serverName(b) != name);
        QCOMPARE(SingleInstance(a).name(), name);
    }

    void oneClaimPerFolder()
    {
        const QString a = folder(QStringLiteral("claims/a"));
        const QString b = folder(QStringLiteral("claims/b"));
        auto first = std::make_unique<SingleInstance>(a);
        QVERIFY(first->claim());
        QVERIFY(first->claim()); // again: still ours
        QVERIFY(!SingleInstance(a).claim());
        QVERIFY(SingleInstance(b).claim());
        QVERIFY(held(a));

        // The claim goes with its holder: nothing is left to clear up.
        first.reset();
        QVERIFY(!held(a));
        QVERIFY(SingleInstance(a).claim());
    }

    void laterStartBringsTheRunningOneForward()
    {
        const QString a = folder(QStringLiteral("forward/a"));
        SingleInstance running(a);
        QVERIFY(running.claim());
        QSignalSpy requests(&running, &SingleInstance::activationRequested);

        SingleInstance later(a);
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
        QLocalServer silent;
        silent.setSocketOptions(QLocalServer::AbstractNamespaceOption);
        if (listener)
            QVERIFY(silent.listen(SingleInstance::serverName(a)));

        SingleInstance later(a, nullptr, 300ms);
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

    void answerLimitIsThreeSeconds() { QCOMPARE(kActivationAnswerLimit, 3000ms); }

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
};

MAROVI_TEST_MAIN(SingleInstanceTest)
#include "tst_singleinstance.moc"
