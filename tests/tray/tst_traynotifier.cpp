#include "support/fakenotifier.h"
#include "support/testmain.h"
#include "tray/traynotifier.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QMenu>
#include <QPixmap>
#include <QProcess>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>

#include <climits>

using namespace marovi;
using namespace std::chrono_literals;
using test::notice;
using test::someIcon;

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// A notifier that takes the tray host to show notices, or not, whatever the
// desktop it runs on.
class FixedTrayNotifier : public TrayNotifier
{
public:
    FixedTrayNotifier(bool trayBalloons, const QDBusConnection &bus)
        : TrayNotifier(bus), m_trayBalloons(trayBalloons)
    {}

protected:
    bool trayShowsBalloons() const override { return m_trayBalloons; }

private:
    bool m_trayBalloons;
};

// A notifier on a desktop where a tray host can hold the icon, or not.
class HostTrayNotifier : public TrayNotifier
{
public:
    explicit HostTrayNotifier(bool host) : m_host(host) {}

protected:
    bool trayCanHoldIcon() const override { return m_host; }

private:
    bool m_host;
};

QDBusConnection connectTo(const QString &address)
{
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
        bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots);
        registered = bus.registerService(kInterface);
    }
    ~FakeNotifications() override { QDBusConnection::disconnectFromBus(bus.name()); }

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
    int capabilityQueries = 0;

public slots:
    QStringList GetCapabilities()
    {
        ++capabilityQueries;
        return m_capabilities;
    }
    uint Notify(const QString &appName, uint replacesId, const QString &icon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &, int timeout)
    {
        const uint id = replacesId ? replacesId : ++m_lastId;
        notices.append({appName, replacesId, icon, summary, body, actions, timeout, id});
        return id;
    }
    void CloseNotification(uint id) { closed.append(id); }

private:
    QStringList m_capabilities;
    uint m_lastId = 40;
};

class TestTrayNotifier : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_busDir.isValid());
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
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config,
                        QStringLiteral("--print-address"), QStringLiteral("--nofork")});
        QVERIFY(m_daemon.waitForStarted());
        while (!m_daemon.canReadLine())
            QVERIFY(m_daemon.waitForReadyRead(10000));
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
    }

    void cleanupTestCase()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }

    // The real tray icon. Where no tray host can hold it, it is never put
    // up (Qt would watch for a host the platform cannot tell about), while
    // the notifier still counts it as shown, for notices.
    void showsAndHidesTheTrayIcon_data()
    {
        QTest::addColumn<bool>("host");
        QTest::newRow("a tray host") << true;
        QTest::newRow("no tray host") << false;
    }

    void showsAndHidesTheTrayIcon()
    {
        QFETCH(bool, host);
        HostTrayNotifier tray(host);
        QSystemTrayIcon *trayIcon = tray.trayIcon();
        QVERIFY(trayIcon);
        QCOMPARE(tray.findChild<QSystemTrayIcon *>(), trayIcon);
        tray.showIcon(QIcon(), QString());
        QVERIFY(tray.isIconShown());
        QVERIFY(!trayIcon->isVisible()); // no image yet: no empty slot in the tray
        const QIcon icon = someIcon();
        tray.showIcon(icon, QString(200, 'a'));
        QVERIFY(tray.isIconShown());
        QCOMPARE(trayIcon->isVisible(), host);
        QCOMPARE(trayIcon->icon().cacheKey(), icon.cacheKey());
        QCOMPARE(trayIcon->toolTip(), QString(127, 'a'));
        tray.setToolTip(QStringLiteral("Marovi"));
        QCOMPARE(trayIcon->toolTip(), QStringLiteral("Marovi"));

        tray.hideIcon();
        QVERIFY(!tray.isIconShown());
        QVERIFY(!trayIcon->isVisible());
        // An icon no longer in the tray takes no changes.
        tray.setToolTip(QStringLiteral("later"));
        QCOMPARE(trayIcon->toolTip(), QStringLiteral("Marovi"));
    }

    void activationsBecomeClicks_data()
    {
        QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
        QTest::addColumn<QStringList>("clicks");
        QTest::newRow("click") << QSystemTrayIcon::Trigger << QStringList{"left"};
        QTest::newRow("double click") << QSystemTrayIcon::DoubleClick << QStringList{"left double"};
        QTest::newRow("context") << QSystemTrayIcon::Context << QStringList{"right"};
        QTest::newRow("middle click") << QSystemTrayIcon::MiddleClick << QStringList{"middle"};
        QTest::newRow("unknown") << QSystemTrayIcon::Unknown << QStringList{};
    }
    void activationsBecomeClicks()
    {
        QFETCH(QSystemTrayIcon::ActivationReason, reason);
        QFETCH(QStringList, clicks);
        TrayNotifier tray;
        QSignalSpy spy(&tray, &Notifier::iconClicked);
        emit tray.trayIcon()->activated(reason);
        QStringList got;
        for (const auto &args : spy) {
            const auto button = args.at(0).value<Qt::MouseButton>();
            QString click = button == Qt::LeftButton     ? QStringLiteral("left")
                            : button == Qt::RightButton  ? QStringLiteral("right")
                            : button == Qt::MiddleButton ? QStringLiteral("middle")
                                                         : QString::number(int(button));
            if (args.at(1).toBool())
                click += QStringLiteral(" double");
            got << click;
        }
        QCOMPARE(got, clicks);
    }

    // The icon's menu, as the tray host shows it: its entries, and what
    // choosing each tells.
    void menuEntriesTellTheirChoice()
    {
        TrayNotifier tray;
        QMenu *menu = tray.trayIcon()->contextMenu();
        QVERIFY(menu);
        QCOMPARE(menu, tray.menu());
        QStringList texts;
        for (QAction *action : menu->actions())
            texts << action->text();
        QCOMPARE(texts, (QStringList{QStringLiteral("显示主窗口"), QStringLiteral("开机自动启动"),
                                     QStringLiteral("退出")}));

        QSignalSpy showWindow(&tray, &Notifier::showWindowChosen);
        QSignalSpy quit(&tray, &Notifier::quitChosen);
        QSignalSpy autostart(&tray, &Notifier::autostartChosen);
        QSignalSpy clicks(&tray, &Notifier::iconClicked);
        QSignalSpy opening(&tray, &Notifier::menuAboutToShow);
        menu->actions().at(0)->trigger();
        QCOMPARE(showWindow.count(), 1);
        QCOMPARE(quit.count(), 0);
        menu->actions().at(2)->trigger();
        QCOMPARE(showWindow.count(), 1);
        QCOMPARE(quit.count(), 1);
        QVERIFY(autostart.isEmpty());
        QVERIFY(clicks.isEmpty());

        // The check item tells its new state; the state set is the one shown.
        QAction *item = menu->actions().at(1);
        QVERIFY(item->isCheckable());
        QVERIFY(!item->isChecked());
        item->trigger();
        QCOMPARE(autostart.count(), 1);
        QCOMPARE(autostart.at(0).at(0).toBool(), true);
        tray.setAutostartChecked(false);
        QVERIFY(!item->isChecked());
        item->trigger();
        QCOMPARE(autostart.at(1).at(0).toBool(), true);
        tray.setAutostartChecked(true);
        item->trigger();
        QCOMPARE(autostart.at(2).at(0).toBool(), false);
        QCOMPARE(showWindow.count(), 1);
        QCOMPARE(quit.count(), 1);

        QVERIFY(opening.isEmpty());
        emit menu->aboutToShow();
        QCOMPARE(opening.count(), 1);
    }

    // Without a tray host that shows notices, a notice goes to the desktop's
    // notification service, and the next one replaces it.
    void noticesGoToTheNotificationService()
    {
        FakeNotifications service(m_address, {QStringLiteral("body")});
        QVERIFY(service.registered);
        const QDBusConnection client = connectTo(m_address);
        FixedTrayNotifier tray(false, client);
        tray.showIcon(QIcon(), QStringLiteral("Marovi"));

        const QString first = QStringLiteral("号码已复制到剪切板，请直接ctrl+v粘贴即可");
        const QString second = QStringLiteral("计划方案已复制到剪切板，请直接ctrl+v粘贴即可");
        tray.notify(first);
        QTRY_COMPARE(service.notices.size(), 1);
        tray.notify(second);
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
        QCOMPARE(b.replacesId, a.id);
        QCOMPARE(b.body, second);
        QCOMPARE(tray.trayIcon()->toolTip(), QStringLiteral("Marovi"));

        // A notice without a title has no icon.
        tray.showNotice(notice(QString(), QStringLiteral("plain")));
        QTRY_COMPARE(service.notices.size(), 3);
        QCOMPARE(service.notices.at(2).icon, QString());
        // The client has the service's answer before the icon goes.
        flush(service.bus, client);

        // Removing the icon takes its notification along.
        tray.hideIcon();
        QTRY_COMPARE(service.closed, QList<uint>{a.id});
    }

    // What the service is asked to show: the notice's title, its icon by
    // the desktop's name for it, and its duration when the service can take
    // it (-1, the service's own choice, otherwise).
    void notificationTitleIconAndDuration_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<Notice::Icon>("icon");
        QTest::addColumn<qint64>("durationMs");
        QTest::addColumn<QString>("iconName");
        QTest::addColumn<int>("timeout");
        const QString title = QStringLiteral("Tavik提示");
        const auto information = Notice::Icon::Information;
        QTest::newRow("information")
            << title << information << qint64(2000) << "dialog-information" << 2000;
        QTest::newRow("warning") << title << Notice::Icon::Warning << qint64(2000)
                                 << "dialog-warning" << 2000;
        QTest::newRow("critical") << title << Notice::Icon::Critical << qint64(2000)
                                  << "dialog-error" << 2000;
        QTest::newRow("no icon") << title << Notice::Icon::None << qint64(2000) << "" << 2000;
        QTest::newRow("no title, no icon") << "" << information << qint64(2000) << "" << 2000;
        QTest::newRow("1 ms") << title << information << qint64(1) << "dialog-information" << 1;
        QTest::newRow("longest") << title << information << qint64(INT_MAX) << "dialog-information"
                                 << INT_MAX;
        QTest::newRow("zero") << title << information << qint64(0) << "dialog-information" << -1;
        QTest::newRow("negative") << title << information << qint64(-5) << "dialog-information"
                                  << -1;
        QTest::newRow("too long") << title << information << qint64(INT_MAX) + 1
                                  << "dialog-information" << -1;
    }
    void notificationTitleIconAndDuration()
    {
        QFETCH(QString, title);
        QFETCH(Notice::Icon, icon);
        QFETCH(qint64, durationMs);
        QFETCH(QString, iconName);
        QFETCH(int, timeout);
        FakeNotifications service(m_address, {});
        FixedTrayNotifier tray(false, connectTo(m_address));
        tray.showIcon(someIcon(), QString());
        tray.showNotice(
            notice(title, QStringLiteral("text"), icon, std::chrono::milliseconds(durationMs)));
        QTRY_COMPARE(service.notices.size(), 1);
        QCOMPARE(service.notices.at(0).summary, title);
        QCOMPARE(service.notices.at(0).icon, iconName);
        QCOMPARE(service.notices.at(0).timeout, timeout);
    }

    // A service that reads markup in the body must get the text escaped;
    // line breaks are plain line feeds.
    void notificationBodyIsPlainText_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("body");
        const QStringList markup{"body", "body-markup", "actions"};
        QTest::newRow("markup service") << markup << "a<b> & c"
                                        << "a&lt;b&gt; &amp; c";
        QTest::newRow("plain service") << QStringList{"body"} << "a<b> & c"
                                       << "a<b> & c";
        QTest::newRow("service without capabilities") << QStringList{} << "a<b>"
                                                      << "a<b>";
        QTest::newRow("three lines")
            << markup << QStringLiteral("一\r\n二\r\n三") << QStringLiteral("一\n二\n三");
    }
    void notificationBodyIsPlainText()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, text);
        QFETCH(QString, body);
        FakeNotifications service(m_address, capabilities);
        FixedTrayNotifier tray(false, connectTo(m_address));
        tray.showIcon(someIcon(), QString());
        tray.notify(text);
        QTRY_COMPARE(service.notices.size(), 1);
        QCOMPARE(service.notices.at(0).body, body);
    }

    // One call to the service at a time: notices that come meanwhile wait,
    // and each later one takes the place of the one waiting. The service is
    // asked once what it can show.
    void noticesWaitForTheCallInFlight()
    {
        FakeNotifications service(m_address, {QStringLiteral("body")});
        const QDBusConnection client = connectTo(m_address);
        FixedTrayNotifier tray(false, client);
        tray.showIcon(someIcon(), QString());

        // These three wait for the service's capabilities.
        tray.notify(QStringLiteral("first"));
        tray.notify(QStringLiteral("second"));
        tray.notify(QStringLiteral("third"));
        QTRY_COMPARE(service.notices.size(), 1);
        flush(service.bus, client);

        // The fourth goes out at once, the fifth and sixth wait for it.
        tray.notify(QStringLiteral("fourth"));
        tray.notify(QStringLiteral("fifth"));
        tray.notify(QStringLiteral("sixth"));
        QTRY_COMPARE(service.notices.size(), 3);
        flush(service.bus, client);
        flush(client, service.bus);

        QStringList bodies;
        for (const FakeNotifications::Notice &n : service.notices)
            bodies << n.body;
        QCOMPARE(bodies, (QStringList{"third", "fourth", "sixth"}));
        QCOMPARE(service.notices.at(1).replacesId, service.notices.at(0).id);
        QCOMPARE(service.notices.at(2).replacesId, service.notices.at(0).id);
        QCOMPARE(service.capabilityQueries, 1);
    }

    // The icon goes while a notice is on its way: a notice still waiting is
    // dropped, and one the service is taking is closed once it is shown.
    void iconGoesWhileANoticeIsOnItsWay()
    {
        FakeNotifications service(m_address, {});
        const QDBusConnection client = connectTo(m_address);
        FixedTrayNotifier tray(false, client);

        tray.showIcon(someIcon(), QString());
        tray.notify(QStringLiteral("waiting")); // waits for the capabilities
        tray.hideIcon();
        QTRY_COMPARE(service.capabilityQueries, 1);
        flush(service.bus, client);
        flush(client, service.bus);
        QCOMPARE(service.notices.size(), 0);

        tray.showIcon(someIcon(), QString());
        tray.notify(QStringLiteral("shown"));
        QTRY_COMPARE(service.notices.size(), 1);
        QCOMPARE(service.notices.at(0).body, QStringLiteral("shown"));
        flush(service.bus, client);
        service.emitSignal(QStringLiteral("NotificationClosed"), {service.notices.at(0).id, 1u});
        flush(service.bus, client);

        tray.notify(QStringLiteral("taken")); // goes out at once
        tray.hideIcon();
        QTRY_COMPARE(service.closed.size(), 1);
        QCOMPARE(service.notices.size(), 2);
        const FakeNotifications::Notice taken = service.notices.at(1);
        QCOMPARE(taken.body, QStringLiteral("taken"));
        QCOMPARE(taken.replacesId, 0u);
        QCOMPARE(service.closed, QList<uint>{taken.id});
    }

    // With no notification service a notice is dropped quietly, and the
    // next one goes out as soon as a service is there.
    void noServiceDropsTheNotice_data()
    {
        QTest::addColumn<bool>("busThere");
        QTest::newRow("bus without the service") << true;
        QTest::newRow("no bus at all") << false;
    }
    void noServiceDropsTheNotice()
    {
        QFETCH(bool, busThere);
        QDBusConnection bus =
            busThere ? connectTo(m_address) : QDBusConnection(QStringLiteral("no-such-bus"));
        QCOMPARE(bus.isConnected(), busThere);
        FixedTrayNotifier tray(false, bus);
        tray.showIcon(someIcon(), QString());
        tray.notify(QStringLiteral("lost"));
        if (!busThere) {
            QVERIFY(tray.isIconShown());
            return;
        }
        // The bus answers in order: after a round trip, the failed calls
        // have been answered too.
        QVERIFY(
            bus.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "GetId"))
                .type() == QDBusMessage::ReplyMessage);
        QTest::qWait(20);

        FakeNotifications service(m_address, {});
        tray.notify(QStringLiteral("found"));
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
        const QString member = QStringLiteral("Marker%1").arg(++serial);
        Marker marker;
        QVERIFY(receiver.connect(QString(), "/marker", "org.marovi.Test", member, &marker,
                                 SLOT(onMarker())));
        // The subscription is in place once a later call has come back.
        receiver.call(QDBusMessage::createMethodCall(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId"));
        QDBusConnection(sender).send(
            QDBusMessage::createSignal("/marker", "org.marovi.Test", member));
        QTRY_COMPARE(marker.seen, 1);
    }

    QTemporaryDir m_busDir;
    QProcess m_daemon;
    QString m_address;
};

MAROVI_TEST_MAIN(TestTrayNotifier)
#include "tst_traynotifier.moc"
