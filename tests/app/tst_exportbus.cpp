// The export on the session bus as another program sees it: the
// properties, byte for byte as the box holds the text, the signals of a
// change, and the command-line modes against a running client. Runs on a
// private session bus of its own (dbus-run-session, see CMakeLists.txt).
#include "export/exportbus.h"
#include "export/exporttext.h"
#include "export/exporttextbox.h"
#include "export/exportticker.h"
#include "page/mainweb.h"
#include "page/plansite.h"
#include "support/httpserver.h"
#include "support/testmain.h"
#include "support/windowharness.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDBusVirtualObject>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEnginePage>

using namespace marovi;

namespace {

// The standard properties interface, used both for the GetAll calls and for the PropertiesChanged
// subscription.
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Another program on the bus: its own connection, recording the export's
// signals and reading its properties.
class Listener : public QObject
{
    Q_OBJECT
public:
    // A named connection of its own, made to the address in DBUS_SESSION_BUS_ADDRESS, so the
    // signals and replies it sees have crossed the bus daemon even when the export is served by
    // this same process.
    Listener()
        : m_bus(QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                              QStringLiteral("listener")))
    {
        // An empty service matches any sender, so the subscription works before anyone owns the
        // export's name; the SLOT signature must match the signal's three string arguments or no
        // connection is made.
        m_bus.connect(QString(), QString::fromLatin1(kExportPath),
                      QString::fromLatin1(kExportInterface), QStringLiteral("Changed"), this,
                      SLOT(onChanged(QString, QString, QString)));
        m_bus.connect(QString(), QString::fromLatin1(kExportPath), kProperties,
                      QStringLiteral("PropertiesChanged"), this,
                      SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    }
    // A named connection stays registered until it is disconnected by name; without this, the next
    // Listener would be handed the old connection again.
    ~Listener() override { QDBusConnection::disconnectFromBus(QStringLiteral("listener")); }

    bool isConnected() const { return m_bus.isConnected(); }

    // Every property of the export by its bus name, once the name has an
    // owner; empty when none answers within 5 s. Asked without blocking:
    // the export may live in this very process.
    QVariantMap readAll()
    {
        QVariantMap values;
        // An empty map is the caller's failure to report, so the waits'
        // own results add nothing.
        (void)QTest::qWaitFor(
            [&] {
                // The call is rebuilt on each try, so a try that fails while the name has no owner
                // is simply repeated.
                QDBusMessage call = QDBusMessage::createMethodCall(
                    QString::fromLatin1(kExportService), QString::fromLatin1(kExportPath),
                    kProperties, QStringLiteral("GetAll"));
                call << QString::fromLatin1(kExportInterface);
                // The 2 s call timeout is shorter than the 3 s wait that follows, so an answer or
                // an error normally arrives before the wait gives up.
                QDBusPendingReply<QVariantMap> reply = m_bus.asyncCall(call, 2000);
                (void)QTest::qWaitFor([&] { return reply.isFinished(); }, 3000);
                // An error reply, such as the name not being owned yet, leaves the map empty,
                // which makes the outer wait try again.
                if (reply.isFinished() && reply.isValid())
                    values = reply.value();
                return !values.isEmpty();
            },
            5000);
        return values;
    }

    // One entry for each Changed signal, in the order of arrival, holding text, issue and numbers.
    QList<QStringList> changes;
    // Only the changed-values maps for the export's interface are kept, and only from signals that
    // invalidate no property.
    QList<QVariantMap> propertyChanges;

private slots:
    void onChanged(const QString &text, const QString &issue, const QString &numbers)
    {
        changes.append({text, issue, numbers});
    }
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed,
                             const QStringList &invalidated)
    {
        if (interface == QLatin1String(kExportInterface) && invalidated.isEmpty())
            propertyChanges.append(changed);
    }

private:
    QDBusConnection m_bus;
};

// The defaults, with status -1 and empty output, are what runCommand returns when the program does
// not finish in time.
struct CommandResult {
    int status = -1;
    QByteArray out;
    QString err;
};

CommandResult
runCommand(const QString &argument,
           const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    // Runs the real program with one argument and collects its exit status, raw standard output
    // and decoded standard error.
    QProcess command;
    command.setProcessEnvironment(environment);
    command.start(QStringLiteral(MAROVI_BINARY), {argument});
    // Events run meanwhile, for what this process itself serves on the bus.
    if (!QTest::qWaitFor([&command] { return command.state() == QProcess::NotRunning; }, 15000)) {
        // After 15 s the program is killed and reaped, so no stray process outlives the test, and
        // the default result is returned.
        command.kill();
        command.waitForFinished();
        return {};
    }
    // A crash also gives -1, so checks for 0 or 1 fail; standard output stays raw bytes so prints
    // can be compared byte for byte.
    return {command.exitStatus() == QProcess::NormalExit ? command.exitCode() : -1,
            command.readAllStandardOutput(),
            QString::fromLocal8Bit(command.readAllStandardError())};
}

// The export text for the no-numbers case, as the box and the bus hold it.
const QString kNoNumbers = QString::fromUtf8(kNoNumbersText);

// Another program that holds the export's name on a connection of its own,
// with a Text property of whatever type it likes.
class Impostor : public QDBusVirtualObject
{
public:
    // The object and the name are registered on a connection of its own, so the name is already
    // owned when an ExportBus on the shared session connection asks for it.
    explicit Impostor(const QVariant &text)
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                              QStringLiteral("impostor"))),
          m_text(text)
    {
        m_bus.registerVirtualObject(QString::fromLatin1(kExportPath), this);
        m_bus.registerService(QString::fromLatin1(kExportService));
    }
    // The name is released before the object goes and the connection closes, so no caller reaches
    // the name while it has no object behind it.
    ~Impostor() override
    {
        m_bus.unregisterService(QString::fromLatin1(kExportService));
        m_bus.unregisterObject(QString::fromLatin1(kExportPath));
        QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
    }

    QString introspect(const QString &) const override { return {}; }
    // Any Get, whatever interface or property it names, is answered with m_text wrapped in a
    // QDBusVariant, so the reply carries whatever type the row chose; every other member is left
    // unhandled.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() != QLatin1String("Get"))
            return false;
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(m_text))));
        return true;
    }

private:
    QDBusConnection m_bus;
    QVariant m_text;
};

} // namespace

// Each test builds its own ExportBus on the session connection and reads it through a Listener or
// through the real program.
class ExportBusTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Every test here needs the private session bus that ctest provides, so without one the
        // run stops at once with a hint.
        QVERIFY2(QDBusConnection::sessionBus().isConnected(),
                 "needs a session bus: run through ctest");
    }

    void propertiesAndSignals_data()
    {
        // The issue and the numbers arrive as page script values; the expected Issue and Numbers
        // properties are plain strings.
        QTest::addColumn<ScriptValue>("issue");
        QTest::addColumn<ScriptValue>("numbers");
        QTest::addColumn<QString>("expectedIssue");
        QTest::addColumn<QString>("expectedNumbers");
        QTest::newRow("issue and numbers")
            << ScriptValue::string(QStringLiteral("20170508-012期"))
            << ScriptValue::string(QStringLiteral("01 02 03")) << QStringLiteral("20170508-012期")
            << QStringLiteral("01 02 03");
        // An empty numbers string empties the Issue as well, even though an issue was given.
        QTest::newRow("no numbers") << ScriptValue::string(QStringLiteral("x"))
                                    << ScriptValue::string(QString()) << QString() << QString();
        // The export keeps its two lines: line breaks in the numbers become
        // blanks.
        QTest::newRow("numbers over lines")
            << ScriptValue::string(QStringLiteral("x"))
            << ScriptValue::string(QStringLiteral("01,02\r\n03*04 ")) << QStringLiteral("x")
            << QStringLiteral("01,02  03*04 ");
        // With no issue and numbers given as a script number, Issue becomes the fixed text in this
        // row and the number is exported as its digits.
        QTest::newRow("no issue") << ScriptValue::undefined()
                                  << ScriptValue::number(QStringLiteral("12345"))
                                  << QStringLiteral("0001-9999期:") << QStringLiteral("12345");
        // The export keeps its two lines: line breaks leave the issue.
        QTest::newRow("issue with a line break")
            << ScriptValue::string(QStringLiteral("a\r\nb")) << ScriptValue::string("01")
            << QStringLiteral("ab") << QStringLiteral("01");
        // Numbers without a digit are no numbers.
        QTest::newRow("numbers all filtered out")
            << ScriptValue::string(QStringLiteral("x"))
            << ScriptValue::string(QStringLiteral("abc")) << QString() << QString();
    }
    void propertiesAndSignals()
    {
        QFETCH(ScriptValue, issue);
        QFETCH(ScriptValue, numbers);
        QFETCH(QString, expectedIssue);
        QFETCH(QString, expectedNumbers);
        // The value is built through ExportValue::fromPage, the same way the window builds it, and
        // its text is what every check below compares.
        const ExportValue value = ExportValue::fromPage(issue, numbers);
        const QString text = value.text;
        Listener listener;
        QVERIFY(listener.isConnected());
        ExportBus exportBus(QDBusConnection::sessionBus());

        exportBus.setExport(value);
        const QVariantMap values = listener.readAll();
        // Comparing the UTF-8 bytes makes any change in the text's characters show up, line breaks
        // included.
        QCOMPARE(values.value(QStringLiteral("Text")).toString().toUtf8(), text.toUtf8());
        QCOMPARE(values.value(QStringLiteral("Issue")).toString(), expectedIssue);
        QCOMPARE(values.value(QStringLiteral("Numbers")).toString(), expectedNumbers);
        // QTRY waits for the signal to cross the bus; exactly one Changed is expected for a single
        // setExport.
        QTRY_COMPARE(listener.changes.size(), 1);
        QCOMPARE(listener.changes[0], (QStringList{text, expectedIssue, expectedNumbers}));
        QTRY_COMPARE(listener.propertyChanges.size(), 1);
        QCOMPARE(listener.propertyChanges[0].value(QStringLiteral("Text")).toString(), text);

        // The same text again is no change; the next one is.
        const ExportValue nextValue =
            value.hasNumbers()
                ? ExportValue::noNumbers()
                : ExportValue::fromPage(ScriptValue::string("y"), ScriptValue::string("9"));
        const QString next = nextValue.text;
        // If repeating the same value sent a signal, the second recorded change would still hold
        // the old text and the comparisons below would fail.
        exportBus.setExport(value);
        exportBus.setExport(nextValue);
        QTRY_COMPARE(listener.propertyChanges.size(), 2);
        QTRY_COMPARE(listener.changes.size(), 2);
        QCOMPARE(listener.changes[1][0], next);
        QCOMPARE(listener.propertyChanges[1].value(QStringLiteral("Text")).toString(), next);
        // A fresh read after the change must return the newest text, not one kept from earlier.
        QCOMPARE(listener.readAll().value(QStringLiteral("Text")).toString(), next);
    }

    // The window feeds the bus from the same reads as the box.
    void windowExportsWhatTheBoxHolds()
    {
        test::WindowHarness harness;
        test::FakePageScript page;
        // The page's globals tzIss and tzNums are what the fake page script hands to the window on
        // each read.
        page.globals[QStringLiteral("tzIss")] =
            ScriptValue::string(QStringLiteral("20170508-012期"));
        page.globals[QStringLiteral("tzNums")] = ScriptValue::string(QStringLiteral("01 02 03"));
        ExportBus exportBus(QDBusConnection::sessionBus());
        Listener listener;
        MainWindowOptions options = harness.windowOptions;
        options.pageScript = &page;
        options.exportBus = &exportBus;
        MainWindow window(harness.config(), options);
        // The window must use the ExportBus it was given rather than create one of its own.
        QCOMPARE(window.exportBus(), &exportBus);
        // Numbers come only from the plan site: the window opens it.
        harness.server().setResponse("/plan",
                                     test::ScriptedResponse::text("<p>plan</p>", 200, "text/html"));
        // The spy is made before navigating, so a loadFinished that comes quickly is not missed.
        QSignalSpy loaded(window.browser()->page(), &QWebEnginePage::loadFinished);
        window.browser()->navigate(harness.server().url(QStringLiteral("/plan")));
        QVERIFY(loaded.wait(10000));
        QTRY_VERIFY(window.browser()->planSite()->isShown());

        // One tick reads the page and updates both the box and the bus from that same read.
        window.ticker()->tick();
        QTRY_COMPARE(window.exportBox()->text(),
                     QStringLiteral("投注期:20170508-012期\r\n01 02 03 \r\n"));
        QVariantMap values = listener.readAll();
        QCOMPARE(values.value(QStringLiteral("Text")).toString().toUtf8(),
                 window.exportBox()->text().toUtf8());
        QCOMPARE(values.value(QStringLiteral("Issue")).toString(),
                 QStringLiteral("20170508-012期"));
        QCOMPARE(values.value(QStringLiteral("Numbers")).toString(), QStringLiteral("01 02 03"));

        // Changing only the numbers and ticking again must give a second Changed that carries the
        // new numbers.
        page.globals[QStringLiteral("tzNums")] = ScriptValue::string(QStringLiteral("04 05"));
        window.ticker()->tick();
        QTRY_COMPARE(listener.changes.size(), 2);
        QCOMPARE(listener.changes[1][0], window.exportBox()->text());
        QCOMPARE(listener.changes[1][2], QStringLiteral("04 05"));

        // Dropping the numbers gives a third Changed holding the no-numbers text with an empty
        // issue and empty numbers, and the box shows the same text.
        window.ticker()->dropNumbers();
        QTRY_COMPARE(listener.changes.size(), 3);
        QCOMPARE(listener.changes[2], (QStringList{kNoNumbers, QString(), QString()}));
        QCOMPARE(window.exportBox()->text(), kNoNumbers);
    }

    void commandLineWithoutAClient_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("address"); // empty: the test's own bus
        QTest::addColumn<QString>("message");
        // Both commands are run twice: against the test's own bus, where no client owns the name,
        // and against a bus address that cannot be reached.
        for (const char *argument : {"--print-export", "--follow-export"}) {
            QTest::addRow("%s, no client", argument)
                << argument << QString() << QStringLiteral("marovi: no client is running");
            QTest::addRow("%s, no bus", argument)
                << argument << QStringLiteral("unix:path=/nonexistent/bus")
                << QStringLiteral("marovi: no D-Bus session bus");
        }
    }
    void commandLineWithoutAClient()
    {
        QFETCH(QString, argument);
        QFETCH(QString, address);
        QFETCH(QString, message);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The environment is only changed when the row names an address; otherwise the child
        // inherits the test's private bus.
        if (!address.isEmpty())
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        const CommandResult result = runCommand(argument, environment);
        // Both failures must exit with 1, keep standard output empty, and start standard error
        // with the row's message.
        QCOMPARE(result.status, 1);
        QCOMPARE(result.out, QByteArray());
        QVERIFY2(result.err.startsWith(message), qPrintable(result.err));
    }

    // A program that is not our client holds the name: the client says so,
    // and the command line prints nothing that is not an export text.
    void nameHeldByAnotherProgram_data()
    {
        // The type column only tells whether the impostor's Text is a string: it is empty for the
        // string row, and that row is expected to print.
        QTest::addColumn<QVariant>("text");
        QTest::addColumn<QString>("type");
        QTest::newRow("int32") << QVariant(42) << "int";
        QTest::newRow("array") << QVariant(QStringList{"a", "b"}) << "QStringList";
        QTest::newRow("string") << QVariant(QStringLiteral("投注期:1\r\n2 \r\n")) << QString();
    }
    void nameHeldByAnotherProgram()
    {
        QFETCH(QVariant, text);
        QFETCH(QString, type);
        // The impostor takes the name first; the spy then confirms that the ExportBus saw the name
        // held by someone else.
        Impostor impostor(text);
        ExportBus exportBus(QDBusConnection::sessionBus());
        QSignalSpy heldElsewhere(&exportBus, &ExportBus::nameHeldElsewhere);
        QVERIFY(heldElsewhere.wait(5000));

        // The command line prints a string Text byte for byte with status 0; any other type is
        // refused with "not a string" and nothing on standard output.
        const CommandResult printed = runCommand(QStringLiteral("--print-export"));
        if (type.isEmpty()) {
            QCOMPARE(printed.status, 0);
            QCOMPARE(printed.out, text.toString().toUtf8());
            return;
        }
        QCOMPARE(printed.status, 1);
        QCOMPARE(printed.out, QByteArray());
        QVERIFY2(printed.err.startsWith(QStringLiteral("marovi: ")) &&
                     printed.err.contains(QStringLiteral("not a string")),
                 qPrintable(printed.err));
    }

    // The real program's command line against a running client whose page
    // changes its numbers every 1.5 s.
    void commandLineReadsTheRunningClient()
    {
        test::ScriptedHttpServer server;
        const QByteArray planUrl = server.url(QStringLiteral("/plan")).toUtf8();
        // The start-up query is answered with JSON whose shop_url points at this server's /plan
        // page.
        server.setResponse(
            "//spcenter/caieventhandle.php",
            test::ScriptedResponse::text(R"({"shop_url":")" + planUrl + R"(","annouce":"a"})"));
        // The plan page swaps tzNums between two values every 1.5 s, so a follower sees a change
        // often.
        server.setResponse(
            "/plan",
            test::ScriptedResponse::text(
                "<!doctype html><meta charset=\"utf-8\"><script>"
                "var tzIss = '20170508-012期'; var tzNums = '01 02 03';"
                "setInterval(function () { tzNums = tzNums == '01 02 03' ? '04 05' : '01 02 03'; },"
                " 1500);</script>plan")
                .withHeader("Content-Type", "text/html; charset=utf-8"));
        // /time answers with an empty body and a Date header, for the client's time source.
        server.setResponse("/time", test::ScriptedResponse::text("").withHeader(
                                        "Date", "Sun, 06 Dec 2026 07:51:46 GMT"));
        // The only two export texts the page can give, one for each value of tzNums.
        const QList<QByteArray> texts = {
            QStringLiteral("投注期:20170508-012期\r\n01 02 03 \r\n").toUtf8(),
            QStringLiteral("投注期:20170508-012期\r\n04 05 \r\n").toUtf8()};

        // A temporary folder with a cfg subfolder serves as the client's application folder and is
        // removed when the test ends.
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("cfg")));
        QProcess client;
        // The client's standard error goes to the test's own, so its start-up problems show in the
        // test log.
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start(QStringLiteral(OUTPLAN_HOST), {folder.path(), server.url(QStringLiteral("/")),
                                                    server.url(QStringLiteral("/time"))});
        QVERIFY(client.waitForStarted());

        // Once the page gives numbers, one print is one of its texts,
        // exactly.
        CommandResult printed;
        // Each try is a new program run of up to 15 s; until the client has started and read the
        // page, prints fail or do not begin with the expected bytes, and the loop retries for up
        // to 60 s.
        QVERIFY(QTest::qWaitFor(
            [&] {
                printed = runCommand(QStringLiteral("--print-export"));
                return printed.status == 0 && printed.out.startsWith("\xE6\x8A\x95");
            },
            60000));
        QVERIFY2(texts.contains(printed.out), printed.out.constData());

        // Following: each text once per change, ended by a NUL byte.
        QProcess follow;
        follow.start(QStringLiteral(MAROVI_BINARY), {QStringLiteral("--follow-export")});
        QVERIFY(follow.waitForStarted());
        QByteArray followed;
        // Four NUL bytes mean four complete records, which the 1.5 s swap delivers well inside 20
        // s.
        QVERIFY(QTest::qWaitFor(
            [&] {
                followed += follow.readAllStandardOutput();
                return followed.count('\0') >= 4;
            },
            20000));
        // Anything after the last NUL is an unfinished record and is cut off before splitting.
        const QList<QByteArray> records = followed.left(followed.lastIndexOf('\0')).split('\0');
        // Every record must be one of the two texts, and no record may repeat the one before it,
        // since a record is only sent when the text changes.
        for (qsizetype i = 0; i < records.size(); ++i) {
            QVERIFY2(texts.contains(records[i]), records[i].constData());
            if (i > 0)
                QVERIFY(records[i] != records[i - 1]);
        }

        // The client ends: so does the follower, saying so.
        client.kill();
        QVERIFY(client.waitForFinished());
        QVERIFY(follow.waitForFinished(10000));
        // The follower must exit with 1 and say the client has ended, and a print afterwards must
        // fail as well.
        QCOMPARE(follow.exitCode(), 1);
        QVERIFY(follow.readAllStandardError().startsWith("marovi: the client has ended"));
        QCOMPARE(runCommand(QStringLiteral("--print-export")).status, 1);
    }
};

MAROVI_TEST_MAIN(ExportBusTest)
#include "tst_exportbus.moc"
