/*
 * Tests QtTrayShell and kestroMsgTips against a private dbus-daemon that initTestCase starts once
 * and cleanupTestCase stops, so every bus test depends on that order. FakeNotifications owns the
 * notification service name on that bus and records each Notify and CloseNotification call.
 * FixedTrayShell pins the shell's choice between tray balloons and the notification service. Each
 * test drives kestroMsgTips or the shell's QSystemTrayIcon, then waits with QTRY_COMPARE or flush
 * until the bus traffic is handled. Only then does it compare what the service recorded, or the
 * TrayMsgBoxClick and callback signals caught by spies.
 */
#include "support/testmain.h"
#include "tray/kestromsgtips.h"
#include "tray/notice.h"
#include "tray/qttrayshell.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QPixmap>
#include <QProcess>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QWidget>

using namespace marovi;

namespace {

// The object path and interface of the freedesktop notification service; the fake service exports
// itself under these, and the tests send their hand-made signals from them.
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QIcon someIcon()
{
    // A filled pixmap gives a non-null icon, so the tray has an actual image to show.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

// A shell that takes the tray host to show balloons, or not, whatever the
// desktop it runs on.
class FixedTrayShell : public QtTrayShell
{
public:
    FixedTrayShell(bool trayBalloons, const QDBusConnection &bus)
        : QtTrayShell(bus), m_trayBalloons(trayBalloons)
    {}

protected:
    // Returns the value fixed at construction, so the shell routes notices to balloons or to the
    // notification service the same way on every desktop.
    bool trayShowsBalloons() const override { return m_trayBalloons; }

private:
    bool m_trayBalloons;
};

QDBusConnection connectTo(const QString &address)
{
    // QDBusConnection::connectToBus hands back the existing connection when a name is reused, so
    // the counter (tray-test-1, tray-test-2, ...) makes each call open a separate connection with
    // its own sender name.
    static int serial = 0;
    return QDBusConnection::connectToBus(address, QStringLiteral("tray-test-%1").arg(++serial));
}

// Counts the test's own marker signal: once it arrives from a sender, so
// has everything that sender sent before it.
class Marker : public QObject
{
    Q_OBJECT
public:
    int seen = 0;
public slots:
    void onMarker() { ++seen; }
};

} // namespace

// A notification service on the private bus that records what it is asked.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Holds Notify's arguments in call order, except the hints, plus the id that Notify returned.
    struct Notice {
        QString appName;
        uint replacesId;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        int timeout;
        uint id;
    };

    FakeNotifications(const QString &address, QStringList capabilities)
        : bus(connectTo(address)), m_capabilities(std::move(capabilities))
    {
        // ExportAllSlots exposes GetCapabilities, Notify and CloseNotification as bus methods;
        // registered records whether the bus granted the well-known name to this connection.
        bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots);
        registered = bus.registerService(kInterface);
    }
    // Disconnecting drops this connection's ownership of the name, so a later test can register
    // its own service.
    ~FakeNotifications() override { QDBusConnection::disconnectFromBus(bus.name()); }

    // Sends from the service's own connection, so receivers see the same sender as for the
    // service's replies.
    void emitSignal(const QString &name, const QVariantList &args)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, name);
        signal.setArguments(args);
        bus.send(signal);
    }

    QDBusConnection bus;
    bool registered = false;
    QList<Notice> notices;
    QList<uint> closed;

public slots:
    QStringList GetCapabilities() { return m_capabilities; }
    uint Notify(const QString &appName, uint replacesId, const QString &icon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &, int timeout)
    {
        // A nonzero replacesId is returned unchanged; otherwise ids count up from 41. For example,
        // the first notice gets 41, and one replacing it passes 41 and gets 41 back.
        const uint id = replacesId ? replacesId : ++m_lastId;
        notices.append({appName, replacesId, icon, summary, body, actions, timeout, id});
        return id;
    }
    // Records the id only; no NotificationClosed signal follows, so tests send that themselves.
    void CloseNotification(uint id) { closed.append(id); }

private:
    QStringList m_capabilities;
    uint m_lastId = 40;
};

class TestQtTrayShell : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_busDir.isValid());
        // The config makes a session bus listening on a socket in the temporary directory and
        // allows any connection to send, eavesdrop and own any name, so the fake service can take
        // the notification name.
        const QString config = m_busDir.filePath("bus.conf");
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            QStringLiteral(
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                "<auth>EXTERNAL</auth><policy context=\"default\">"
                "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                .arg(m_busDir.path())
                .toUtf8());
        file.close();
        // --print-address writes the bus address as the first stdout line, and --nofork keeps the
        // daemon as this process's child so terminate reaches it.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config,
                        QStringLiteral("--print-address"), QStringLiteral("--nofork")});
        QVERIFY(m_daemon.waitForStarted());
        // Waits, up to 10 s per read, until a whole line is there; a failed wait makes QVERIFY
        // return from initTestCase.
        while (!m_daemon.canReadLine())
            QVERIFY(m_daemon.waitForReadyRead(10000));
        // trimmed drops the line's newline, which would otherwise become part of the address.
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
    }

    void cleanupTestCase()
    {
        m_daemon.terminate();
        // Gives the daemon up to 5 s to exit after the terminate request.
        m_daemon.waitForFinished(5000);
    }

    // The real tray icon on a desktop that may have no tray host at all.
    void showsAndHidesTheTrayIcon()
    {
        QWidget pic;
        kestroMsgTips tips;
        // The tray icon is found as a child object of tips, so the test can inspect it directly.
        auto *tray = tips.findChild<QSystemTrayIcon *>();
        QVERIFY(tray);
        tips.AddTrayIcon(&pic);
        QVERIFY(!tray->isVisible()); // no image yet: no empty slot in the tray
        const QIcon icon = someIcon();
        tips.SetTrayIcon(icon);
        QVERIFY(tray->isVisible());
        // Equal cache keys show that the very icon passed in was set, not a copy made from another
        // image.
        QCOMPARE(tray->icon().cacheKey(), icon.cacheKey());
        tips.SetTrayTip(QStringLiteral("Marovi"));
        QCOMPARE(tray->toolTip(), QStringLiteral("Marovi"));

        tips.DelTrayIcon();
        QVERIFY(!tray->isVisible());
        // An icon no longer in the tray takes no changes.
        tips.SetTrayTip(QStringLiteral("later"));
        QCOMPARE(tray->toolTip(), QStringLiteral("Marovi"));
    }

    void activationsBecomeCallbackCodes_data()
    {
        QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
        QTest::addColumn<QList<int>>("codes");
        // Each of the four known reasons yields exactly one callback code; Unknown yields none.
        QTest::newRow("click") << QSystemTrayIcon::Trigger << QList<int>{0x202};
        QTest::newRow("double click") << QSystemTrayIcon::DoubleClick << QList<int>{0x203};
        QTest::newRow("context") << QSystemTrayIcon::Context << QList<int>{0x205};
        QTest::newRow("middle click") << QSystemTrayIcon::MiddleClick << QList<int>{0x208};
        QTest::newRow("unknown") << QSystemTrayIcon::Unknown << QList<int>{};
    }
    void activationsBecomeCallbackCodes()
    {
        QFETCH(QSystemTrayIcon::ActivationReason, reason);
        QFETCH(QList<int>, codes);
        QtTrayShell shell;
        QSignalSpy spy(&shell, &TrayShell::callback);
        // Emitting activated directly stands in for a user action, so no tray host is needed.
        emit shell.trayIcon()->activated(reason);
        QList<int> got;
        // Each spy entry is one callback emission, and its first argument is the code.
        for (const auto &args : spy)
            got << args.at(0).toInt();
        QCOMPARE(got, codes);
    }

    // Balloons of a tray host: they end in a click, or when their time-out
    // has passed; a replacing balloon cancels the end of the one before.
    void trayBalloonEnds()
    {
        FixedTrayShell shell(true, connectTo(m_address));
        kestroMsgTips tips(&shell);
        QSignalSpy ends(&tips, &kestroMsgTips::TrayMsgBoxClick);
        QWidget pic;
        tips.AddTrayIcon(&pic);
        tips.SetTrayIcon(someIcon());

        // "first" is replaced at once by "second", so its 20 ms end never fires; the single end
        // comes from the 150 ms time-out of "second" and carries true.
        tips.SetTrayMsgbox(QStringLiteral("first"), 1, QStringLiteral("t"), 20);
        tips.SetTrayMsgbox(QStringLiteral("second"), 1, QStringLiteral("t"), 150);
        QTRY_COMPARE(ends.size(), 1);
        QCOMPARE(ends.at(0).at(0).toBool(), true);
        // A late click on a balloon that has ended is no second end.
        emit shell.trayIcon()->messageClicked();
        // Waits past any pending time-out, so a second end would have been caught.
        QTest::qWait(200);
        QCOMPARE(ends.size(), 1);

        // "third" is clicked before its 50 ms time-out: the click gives an end with false, and the
        // 100 ms wait shows that the time-out no longer fires.
        tips.SetTrayMsgbox(QStringLiteral("third"), 1, QStringLiteral("t"), 50);
        emit shell.trayIcon()->messageClicked();
        QCOMPARE(ends.size(), 2);
        QCOMPARE(ends.at(1).at(0).toBool(), false);
        QTest::qWait(100);
        QCOMPARE(ends.size(), 2);
    }

    // Without a tray host that shows balloons, a notice goes to the desktop's
    // notification service, and the next one replaces it.
    void noticesGoToTheNotificationService()
    {
        FakeNotifications service(m_address, {QStringLiteral("body")});
        QVERIFY(service.registered);
        const QDBusConnection client = connectTo(m_address);
        // The shell gets its own client connection, so its calls come from a different sender than
        // the service.
        FixedTrayShell shell(false, client);
        kestroMsgTips tips(&shell);
        QWidget pic;
        tips.AddTrayIcon(&pic);
        // The tooltip is what later appears as the notice's appName.
        tips.SetTrayTip(QStringLiteral("Marovi"));

        const QString first = QStringLiteral("号码已复制到剪切板，请直接ctrl+v粘贴即可");
        const QString second = QStringLiteral("计划方案已复制到剪切板，请直接ctrl+v粘贴即可");
        showNotice(&tips, first);
        QTRY_COMPARE(service.notices.size(), 1);
        showNotice(&tips, second);
        QTRY_COMPARE(service.notices.size(), 2);

        const FakeNotifications::Notice a = service.notices.at(0);
        QCOMPARE(a.appName, QStringLiteral("Marovi"));
        QCOMPARE(a.replacesId, 0u);
        QCOMPARE(a.icon, QStringLiteral("dialog-information"));
        QCOMPARE(a.summary, QStringLiteral("Tavik提示"));
        QCOMPARE(a.body, first);
        QCOMPARE(a.timeout, 2000);
        QVERIFY(a.actions.contains(QStringLiteral("default")));
        const FakeNotifications::Notice b = service.notices.at(1);
        // Because Notify hands back the replaced id, a, b and the third notice all share a.id.
        QCOMPARE(b.replacesId, a.id);
        QCOMPARE(b.body, second);
        QCOMPARE(shell.trayIcon()->toolTip(), QStringLiteral("Marovi"));

        // A balloon without a title has no icon.
        tips.SetTrayMsgbox(QStringLiteral("plain"), 1, QString(), 2000);
        QTRY_COMPARE(service.notices.size(), 3);
        QCOMPARE(service.notices.at(2).icon, QString());
        // The client has the service's answer before the icon goes.
        flush(service.bus, client);

        // Removing the icon takes its notification along, and that
        // notification's closing is no event.
        QSignalSpy ends(&tips, &kestroMsgTips::TrayMsgBoxClick);
        tips.DelTrayIcon();
        // One close of a.id suffices, since each later notice replaced that same id.
        QTRY_COMPARE(service.closed, QList<uint>{a.id});
        // Reason 3 is the notification spec's reason for a close done by CloseNotification.
        service.emitSignal(QStringLiteral("NotificationClosed"), {a.id, 3u});
        flush(service.bus, client);
        QCOMPARE(ends.size(), 0);
    }

    void notificationEndsRaiseEvents_data()
    {
        QTest::addColumn<QStringList>("signalsSent"); // name:offset from our id[:reason]
        QTest::addColumn<bool>("fromService");
        // Each entry is the boolean argument of one TrayMsgBoxClick, in order.
        QTest::addColumn<QList<bool>>("ends");
        QTest::newRow("clicked, then closed")
            << QStringList{"ActionInvoked:0", "NotificationClosed:0:2"} << true
            << QList<bool>{false};
        QTest::newRow("expired") << QStringList{"NotificationClosed:0:1"} << true
                                 << QList<bool>{true};
        QTest::newRow("dismissed")
            << QStringList{"NotificationClosed:0:2"} << true << QList<bool>{true};
        QTest::newRow("closed twice")
            << QStringList{"NotificationClosed:0:1", "NotificationClosed:0:1"} << true
            << QList<bool>{true};
        // An offset of 7 targets an id that is not the shell's, so nothing is raised.
        QTest::newRow("another notification")
            << QStringList{"ActionInvoked:7", "NotificationClosed:7:1"} << true << QList<bool>{};
        // The same signals from a connection that does not own the service name raise nothing.
        QTest::newRow("sent by another program")
            << QStringList{"ActionInvoked:0", "NotificationClosed:0:1"} << false << QList<bool>{};
    }
    void notificationEndsRaiseEvents()
    {
        QFETCH(QStringList, signalsSent);
        QFETCH(bool, fromService);
        QFETCH(QList<bool>, ends);
        FakeNotifications service(m_address, {});
        const QDBusConnection client = connectTo(m_address);
        FixedTrayShell shell(false, client);
        kestroMsgTips tips(&shell);
        QSignalSpy spy(&tips, &kestroMsgTips::TrayMsgBoxClick);
        QWidget pic;
        tips.AddTrayIcon(&pic);
        showNotice(&tips, QStringLiteral("text"));
        QTRY_COMPARE(service.notices.size(), 1);
        const uint id = service.notices.at(0).id;

        QDBusConnection other = connectTo(m_address);
        // A reference, so the messages and the later flush both use the chosen connection.
        QDBusConnection &sender = fromService ? service.bus : other;
        for (const QString &sent : signalsSent) {
            const QStringList parts = sent.split(':');
            QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, parts.at(0));
            // Adds the row's offset to the service-assigned id; for example, 41 + 7 gives 48.
            const uint target = id + parts.at(1).toUInt();
            if (parts.at(0) == "ActionInvoked")
                signal << target << QStringLiteral("default");
            else
                signal << target << parts.at(2).toUInt();
            sender.send(signal);
        }
        // Every signal must be handled on the client before the spy is read.
        flush(sender, client);
        QList<bool> got;
        for (const auto &args : spy)
            got << args.at(0).toBool();
        QCOMPARE(got, ends);
        // Each connectTo opens a fresh named connection, so it is closed here.
        QDBusConnection::disconnectFromBus(other.name());
    }

    // A service that reads markup in the body must get the text escaped;
    // line breaks are plain line feeds.
    void notificationBodyIsPlainText_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("body");
        // Only "body-markup" makes the service read markup, so only these rows expect escaping.
        const QStringList markup{"body", "body-markup", "actions"};
        QTest::newRow("markup service") << markup << "a<b> & c"
                                        << "a&lt;b&gt; &amp; c";
        QTest::newRow("plain service") << QStringList{"body"} << "a<b> & c"
                                       << "a<b> & c";
        QTest::newRow("service without capabilities") << QStringList{} << "a<b>"
                                                      << "a<b>";
        // CRLF line breaks arrive as single LF characters.
        QTest::newRow("three lines")
            << markup << QStringLiteral("一\r\n二\r\n三") << QStringLiteral("一\n二\n三");
    }
    void notificationBodyIsPlainText()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, text);
        QFETCH(QString, body);
        FakeNotifications service(m_address, capabilities);
        FixedTrayShell shell(false, connectTo(m_address));
        kestroMsgTips tips(&shell);
        QWidget pic;
        tips.AddTrayIcon(&pic);
        showNotice(&tips, text);
        QTRY_COMPARE(service.notices.size(), 1);
        QCOMPARE(service.notices.at(0).body, body);
    }

    // With no notification service a balloon is dropped quietly, and the
    // next one goes out as soon as a service is there.
    void noServiceDropsTheBalloon_data()
    {
        QTest::addColumn<bool>("busThere");
        QTest::newRow("bus without the service") << true;
        QTest::newRow("no bus at all") << false;
    }
    void noServiceDropsTheBalloon()
    {
        QFETCH(bool, busThere);
        QDBusConnection bus =
            busThere ? connectTo(m_address) : QDBusConnection(QStringLiteral("no-such-bus"));
        QCOMPARE(bus.isConnected(), busThere);
        FixedTrayShell shell(false, bus);
        kestroMsgTips tips(&shell);
        QSignalSpy spy(&tips, &kestroMsgTips::TrayMsgBoxClick);
        QWidget pic;
        tips.AddTrayIcon(&pic);
        showNotice(&tips, QStringLiteral("lost"));
        // Without a bus nothing is sent and no end is raised.
        if (!busThere) {
            QCOMPARE(spy.size(), 0);
            return;
        }
        // The bus answers in order: after a round trip, the failed calls
        // have been answered too.
        QVERIFY(
            bus.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "GetId"))
                .type() == QDBusMessage::ReplyMessage);
        // Lets the event loop deliver the queued failure replies before checking the spy.
        QTest::qWait(20);
        QCOMPARE(spy.size(), 0);

        // The service appears only now; the next notice gets through, with replacesId 0 because
        // the dropped one never got an id.
        FakeNotifications service(m_address, {});
        showNotice(&tips, QStringLiteral("found"));
        QTRY_COMPARE(service.notices.size(), 1);
        QCOMPARE(service.notices.at(0).body, QStringLiteral("found"));
        QCOMPARE(service.notices.at(0).replacesId, 0u);
    }

private:
    // Waits until everything sender has sent so far has been handled on
    // receiver: the bus keeps the order of one sender's messages.
    static void flush(const QDBusConnection &sender, QDBusConnection receiver)
    {
        static int serial = 0;
        // A fresh member name per call keeps a marker sent by an earlier flush from counting here.
        const QString member = QStringLiteral("Marker%1").arg(++serial);
        Marker marker;
        // An empty service name matches any sender.
        QVERIFY(receiver.connect(QString(), "/marker", "org.marovi.Test", member, &marker,
                                 SLOT(onMarker())));
        // The subscription is in place once a later call has come back.
        receiver.call(QDBusMessage::createMethodCall(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId"));
        QDBusConnection(sender).send(
            QDBusMessage::createSignal("/marker", "org.marovi.Test", member));
        // Because one sender's messages keep their order, the marker's arrival means every earlier
        // message from sender has been handled.
        QTRY_COMPARE(marker.seen, 1);
    }

    // The directory holds the bus config and socket and is removed when the test object goes away.
    QTemporaryDir m_busDir;
    QProcess m_daemon;
    QString m_address;
};

MAROVI_TEST_MAIN(TestQtTrayShell)
#include "tst_qttrayshell.moc"
