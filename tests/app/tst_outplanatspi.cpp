// Another program on the desktop reads the export text from the running
// client over the accessibility bus, exactly as the client wrote it. Runs
// under its own session bus and its own X server or Wayland compositor (see
// CMakeLists.txt); the client runs in a process of its own on that desktop's
// platform, named by MAROVI_CLIENT_PLATFORM: xcb (the default) or wayland.
#include "support/httpserver.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace marovi;

namespace {

// A reference to an accessible object: its bus name and object path.
struct AccessibleRef {
    QString service;
    QDBusObjectPath path;
};

QDBusArgument &operator<<(QDBusArgument &argument, const AccessibleRef &ref)
{
    argument.beginStructure();
    argument << ref.service << ref.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, AccessibleRef &ref)
{
    argument.beginStructure();
    argument >> ref.service >> ref.path;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(AccessibleRef)

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");

QList<AccessibleRef> children(const QDBusConnection &bus, const AccessibleRef &ref)
{
    QDBusMessage call = QDBusMessage::createMethodCall(ref.service, ref.path.path(), kAccessible,
                                                       QStringLiteral("GetChildren"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qdbus_cast<QList<AccessibleRef>>(reply.arguments().first());
}

QString name(const QDBusConnection &bus, const AccessibleRef &ref)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        ref.service, ref.path.path(), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    call << kAccessible << QStringLiteral("Name");
    const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toString();
}

// Looks through every application on the bus for an object of that name.
std::optional<AccessibleRef> findByName(const QDBusConnection &bus, const QString &wanted)
{
    QList<AccessibleRef> queue =
        children(bus, {QStringLiteral("org.a11y.atspi.Registry"),
                       QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))});
    for (int visited = 0; !queue.isEmpty() && visited < 3000; ++visited) {
        const AccessibleRef ref = queue.takeFirst();
        if (ref.path.path() == QLatin1String("/org/a11y/atspi/null"))
            continue;
        if (name(bus, ref) == wanted)
            return ref;
        queue += children(bus, ref);
    }
    return std::nullopt;
}

QString readText(const QDBusConnection &bus, const AccessibleRef &ref)
{
    QDBusMessage call = QDBusMessage::createMethodCall(ref.service, ref.path.path(),
                                                       QStringLiteral("org.a11y.atspi.Text"),
                                                       QStringLiteral("GetText"));
    call << 0 << -1;
    const QDBusReply<QString> reply = bus.call(call, QDBus::Block, 2000);
    return reply.isValid() ? reply.value() : QString();
}

} // namespace

class OutplanAtspiTest : public QObject
{
    Q_OBJECT

private:
    // The address of the session's accessibility bus.
    static QDBusReply<QString> accessibilityBusAddress()
    {
        const QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
        return QDBusConnection::sessionBus().call(call);
    }

    // The platform the client runs on: X11 unless the test is told Wayland.
    static QString clientPlatform()
    {
        return qEnvironmentVariable("MAROVI_CLIENT_PLATFORM", QStringLiteral("xcb"));
    }

    // Whether the client's platform has its display server here.
    static bool hasDisplay()
    {
        return !qEnvironmentVariableIsEmpty(
            clientPlatform() == QLatin1String("wayland") ? "WAYLAND_DISPLAY" : "DISPLAY");
    }

    // The session's accessibility bus; not connected, with the reason in
    // why, when it cannot be reached.
    static QDBusConnection accessibilityBus(QString *why)
    {
        const QDBusReply<QString> address = accessibilityBusAddress();
        if (!address.isValid()) {
            *why = address.error().message();
            return QDBusConnection(QString());
        }
        QDBusConnection bus =
            QDBusConnection::connectToBus(address.value(), QStringLiteral("a11y"));
        if (!bus.isConnected())
            *why = bus.lastError().message();
        return bus;
    }

    // The client window on folder against server, its output on stdout.
    static void startClient(QProcess &client, const QString &folder,
                            const test::ScriptedHttpServer &server)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), clientPlatform());
        env.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start(QStringLiteral(OUTPLAN_HOST), {folder, server.url(QStringLiteral("/")),
                                                    server.url(QStringLiteral("/time"))});
    }

private slots:
    void initTestCase() { qDBusRegisterMetaType<QList<AccessibleRef>>(); }

    void anotherProgramReadsTheExactExportText()
    {
        if (!hasDisplay())
            QSKIP("needs an X server or a Wayland compositor: run through ctest");
        QString why;
        QDBusConnection bus = accessibilityBus(&why);
        QVERIFY2(bus.isConnected(), qPrintable(why));

        // The service: information pointing at a plan page with the globals.
        test::ScriptedHttpServer server;
        const QByteArray planUrl = server.url(QStringLiteral("/plan")).toUtf8();
        server.setResponse(
            "//spcenter/caieventhandle.php",
            test::ScriptedResponse::text(R"({"shop_url":")" + planUrl + R"(","annouce":"a"})"));
        server.setResponse(
            "/plan", test::ScriptedResponse::text(
                         "<!doctype html><meta charset=\"utf-8\"><script>"
                         "let tzIss = '20170508-012期'; var tzNums = '01 02 03';</script>plan")
                         .withHeader("Content-Type", "text/html; charset=utf-8"));
        server.setResponse("/time", test::ScriptedResponse::text("").withHeader(
                                        "Date", "Sun, 06 Dec 2026 07:51:46 GMT"));

        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("cfg")));
        QProcess client;
        startClient(client, folder.path(), server);
        QVERIFY(client.waitForStarted());

        const QString expected = QStringLiteral("投注期:20170508-012期\r\n01 02 03 \r\n");
        QString text;
        std::optional<AccessibleRef> outplan;
        for (int attempt = 0; attempt < 150 && text != expected; ++attempt) {
            QTest::qWait(200);
            QVERIFY2(client.state() == QProcess::Running, "the client ended");
            if (!outplan)
                outplan = findByName(bus, QStringLiteral("outplan"));
            if (outplan)
                text = readText(bus, *outplan);
        }
        QVERIFY2(outplan, "no object named outplan on the accessibility bus");
        QCOMPARE(text, expected);

        // Tools that look for the program's window by role and caption find
        // it: the application holds one frame, named by the caption, and
        // nothing else while nothing else is shown (the browser draws through
        // a window of its own, which is never shown).
        const AccessibleRef application{
            outplan->service, QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))};
        const QList<AccessibleRef> windows = ::children(bus, application);
        QStringList found;
        for (const AccessibleRef &window : windows) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                window.service, window.path.path(), kAccessible, QStringLiteral("GetRoleName"));
            const QDBusReply<QString> role = bus.call(call, QDBus::Block, 2000);
            found << role.value() + QLatin1Char(' ') + name(bus, window);
        }
        client.kill();
        client.waitForFinished();
        QCOMPARE(found.size(), 1);
        QVERIFY2(found.first().startsWith(QStringLiteral("frame Marovi")),
                 qPrintable(found.join(QLatin1String(", "))));
    }

    // Assistive technology runs the login label through its press action.
    void labelsArePressedOverTheBus()
    {
        if (!hasDisplay())
            QSKIP("needs an X server or a Wayland compositor: run through ctest");
        QString why;
        QDBusConnection bus = accessibilityBus(&why);
        QVERIFY2(bus.isConnected(), qPrintable(why));
        test::ScriptedHttpServer server;
        server.setResponse("//spcenter/caieventhandle.php",
                           test::ScriptedResponse::text(R"({"annouce":"a"})"));
        server.setResponse("/time", test::ScriptedResponse::text("").withHeader(
                                        "Date", "Sun, 06 Dec 2026 07:51:46 GMT"));
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("cfg")));
        QProcess client;
        startClient(client, folder.path(), server);
        QVERIFY(client.waitForStarted());

        std::optional<AccessibleRef> login;
        for (int attempt = 0; attempt < 150 && !login; ++attempt) {
            QTest::qWait(200);
            QVERIFY2(client.state() == QProcess::Running, "the client ended");
            login = findByName(bus, QStringLiteral("登录软件"));
        }
        QVERIFY2(login, "no object named 登录软件 on the accessibility bus");

        const QString action = QStringLiteral("org.a11y.atspi.Action");
        QDBusMessage call = QDBusMessage::createMethodCall(login->service, login->path.path(),
                                                           action, QStringLiteral("GetName"));
        call << 0;
        const QDBusReply<QString> name = bus.call(call, QDBus::Block, 2000);
        QVERIFY2(name.isValid(), qPrintable(name.error().message()));
        QCOMPARE(name.value(), QStringLiteral("Press"));

        call = QDBusMessage::createMethodCall(login->service, login->path.path(), action,
                                              QStringLiteral("DoAction"));
        call << 0;
        const QDBusReply<bool> done = bus.call(call, QDBus::Block, 2000);
        QVERIFY2(done.isValid(), qPrintable(done.error().message()));
        QVERIFY(done.value());
        QByteArray output;
        for (int attempt = 0; attempt < 50 && !output.contains("clicked 1\n"); ++attempt) {
            client.waitForReadyRead(100);
            output += client.readAllStandardOutput();
        }
        client.kill();
        client.waitForFinished();
        QCOMPARE(output, QByteArray("clicked 1\n"));
    }
};

// The test itself shows nothing: the client runs in its own process.
QTEST_GUILESS_MAIN(OutplanAtspiTest)
#include "tst_outplanatspi.moc"
