// The program and a session bus that does not answer, or is not there: it
// waits for none without a bound and starts none of its own. Runs the real
// program against bus daemons of the test's own, under an X server (see
// CMakeLists.txt), where libdbus would otherwise start a bus by itself.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

#include <unistd.h>

namespace {

// A session bus daemon listening at `socket`.
class BusDaemon
{
public:
    explicit BusDaemon(const QString &socket)
    {
        m_process.start(QStringLiteral("dbus-daemon"),
                        {QStringLiteral("--session"), QStringLiteral("--nofork"),
                         QStringLiteral("--print-address"),
                         QStringLiteral("--address=unix:path=") + socket});
        if (m_process.waitForStarted() && m_process.waitForReadyRead(10000))
            m_address = QString::fromLocal8Bit(m_process.readLine().trimmed());
    }
    ~BusDaemon()
    {
        if (m_process.processId() > 0)
            ::kill(pid_t(m_process.processId()), SIGCONT);
        m_process.kill();
        m_process.waitForFinished();
    }
    QString address() const { return m_address; }
    // The daemon stops: it takes connections (the kernel does) and answers
    // nothing.
    void freeze() { ::kill(pid_t(m_process.processId()), SIGSTOP); }

private:
    QProcess m_process;
    QString m_address;
};

struct Run {
    int status = -1;
    qint64 ms = 0;
    QString err;
};

Run runCommand(const QString &program, const QStringList &arguments,
               const QProcessEnvironment &environment)
{
    QProcess command;
    command.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    command.start(program, arguments);
    if (!command.waitForFinished(20000)) {
        command.kill();
        command.waitForFinished();
        return {};
    }
    return {command.exitStatus() == QProcess::NormalExit ? command.exitCode() : -1, timer.elapsed(),
            QString::fromLocal8Bit(command.readAllStandardError())};
}

} // namespace

class SessionBusTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_runtime; // a runtime folder of the test's own

    QProcessEnvironment environment(const QString &busAddress) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (busAddress.isNull())
            env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        else
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        return env;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid());
        QFile::setPermissions(m_runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void printExport_data()
    {
        QTest::addColumn<QString>("bus"); // frozen, none, user
        QTest::addColumn<QString>("message");
        QTest::newRow("a bus that does not answer")
            << "frozen"
            << "marovi: no D-Bus session bus: the session bus at";
        QTest::newRow("no address and no bus of the user's")
            << "none"
            << "marovi: no D-Bus session bus: no session bus address is set";
        // The user's bus in the runtime folder is found without an address.
        QTest::newRow("no address, the user's bus") << "user"
                                                    << "marovi: no client is running";
    }
    void printExport()
    {
        QFETCH(QString, bus);
        QFETCH(QString, message);
        const QString socket = m_runtime.filePath(QStringLiteral("bus"));
        QFile::remove(socket);
        std::unique_ptr<BusDaemon> daemon;
        QString address; // null: none given
        if (bus != QLatin1String("none")) {
            daemon = std::make_unique<BusDaemon>(socket);
            QVERIFY(!daemon->address().isEmpty());
            if (bus == QLatin1String("frozen")) {
                daemon->freeze();
                address = daemon->address();
            }
        }
        const Run run = runCommand(QStringLiteral(MAROVI_BINARY),
                                   {QStringLiteral("--print-export")}, environment(address));
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.startsWith(message), qPrintable(run.err));
        QVERIFY2(run.ms < 5000, qPrintable(QString::number(run.ms)));
        // No bus of the program's own is left behind (libdbus would start
        // one through the X server).
        QVERIFY(!QProcess::execute(
            QStringLiteral("sh"),
            {QStringLiteral("-c"), QStringLiteral("! pgrep -u \"$(id -u)\" -x dbus-launch")}));
    }

    // The window comes up with a frozen bus: a second start in the same
    // folder finds the first running and answering.
    void clientStartsWithAFrozenBus()
    {
        QFile::remove(m_runtime.filePath(QStringLiteral("bus")));
        BusDaemon daemon(m_runtime.filePath(QStringLiteral("bus")));
        QVERIFY(!daemon.address().isEmpty());
        daemon.freeze();
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("cfg")));
        const QString program = folder.filePath(QStringLiteral("marovi"));
        // A hard link: the program's folder is where it is started from.
        QVERIFY(::link(MAROVI_BINARY, QFile::encodeName(program).constData()) == 0 ||
                QFile::copy(QStringLiteral(MAROVI_BINARY), program));

        QProcess client;
        client.setProcessEnvironment(environment(daemon.address()));
        client.start(program, {});
        QVERIFY(client.waitForStarted());
        QByteArray err;
        QVERIFY(QTest::qWaitFor(
            [&] {
                err += client.readAllStandardError();
                return err.contains("running without a session bus");
            },
            10000));
        Run second;
        QVERIFY(QTest::qWaitFor(
            [&] {
                second = runCommand(program, {}, environment(daemon.address()));
                return second.status == 0;
            },
            20000));
        QCOMPARE(client.state(), QProcess::Running);
        client.kill();
        client.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(SessionBusTest)
#include "tst_sessionbus.moc"
