#include "tray/qttrayshell.h"

#include "app/codepage.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <limits>

namespace marovi {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kAppName = QStringLiteral("Marovi");

// How long a call to the notification service may take; notices that come
// meanwhile wait, so this bounds how late one can show.
constexpr int kCallTimeoutMs = 5000;

// How long a tray balloon counts as showing when its record gives no usable
// time-out.
constexpr int kDefaultBalloonMs = 10000;

bool usableTimeout(quint32 timeout)
{
    return timeout > 0 && timeout <= quint32(std::numeric_limits<int>::max());
}

QSystemTrayIcon::MessageIcon trayMessageIcon(quint32 infoFlags)
{
    switch (infoFlags & NIIF_ICON_MASK) {
    case NIIF_INFO:
        return QSystemTrayIcon::Information;
    case NIIF_WARNING:
        return QSystemTrayIcon::Warning;
    case NIIF_ERROR:
        return QSystemTrayIcon::Critical;
    default:
        return QSystemTrayIcon::NoIcon;
    }
}

QString notificationIcon(quint32 infoFlags)
{
    switch (infoFlags & NIIF_ICON_MASK) {
    case NIIF_INFO:
        return QStringLiteral("dialog-information");
    case NIIF_WARNING:
        return QStringLiteral("dialog-warning");
    case NIIF_ERROR:
        return QStringLiteral("dialog-error");
    default:
        return {};
    }
}

QDBusMessage serviceCall(const QString &method)
{
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

} // namespace

QtTrayShell::QtTrayShell(QObject *parent) : TrayShell(parent), m_tray(new QSystemTrayIcon(this))
{
    m_balloonTimer.setSingleShot(true);
    connect(&m_balloonTimer, &QTimer::timeout, this,
            [this] { emit callback(TRAY_BALLOONTIMEOUT); });
    connect(m_tray, &QSystemTrayIcon::activated, this, &QtTrayShell::onActivated);
    connect(m_tray, &QSystemTrayIcon::messageClicked, this, &QtTrayShell::onMessageClicked);
}

QtTrayShell::QtTrayShell(const QDBusConnection &bus, QObject *parent) : QtTrayShell(parent)
{
    m_bus = bus;
}

bool QtTrayShell::trayShowsBalloons() const
{
    return QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages();
}

void QtTrayShell::notify(int message, const TrayRecord &record, const QIcon &icon)
{
    switch (message) {
    case NIM_ADD:
        // One icon per shell, as the desktop allows one icon per name.
        if (m_added)
            return;
        m_added = true;
        apply(record, icon);
        break;
    case NIM_MODIFY:
        // Changes to an icon that is not in the tray are refused.
        if (m_added)
            apply(record, icon);
        break;
    case NIM_DELETE:
        if (!m_added)
            return;
        m_added = false;
        m_tray->hide();
        // The balloon goes with its icon and ends no longer in an event.
        m_balloonTimer.stop();
        m_waiting.reset();
        closeNotification();
        break;
    default:
        break;
    }
}

void QtTrayShell::apply(const TrayRecord &record, const QIcon &icon)
{
    if (record.uFlags & NIF_ICON) {
        m_tray->setIcon(icon);
        // An icon without an image would be an empty slot in the tray: it
        // shows from its first image on.
        m_tray->setVisible(!icon.isNull());
    }
    if (record.uFlags & NIF_TIP)
        m_tray->setToolTip(fromAnsi(record.szTip));
    if ((record.uFlags & NIF_INFO) && !record.szInfo.isEmpty())
        showBalloon({fromAnsi(record.szInfoTitle), fromAnsi(record.szInfo), record.dwInfoFlags,
                     record.uTimeout});
}

void QtTrayShell::showBalloon(const Balloon &balloon)
{
    if (trayShowsBalloons()) {
        const int ms = usableTimeout(balloon.timeout) ? int(balloon.timeout) : kDefaultBalloonMs;
        m_tray->showMessage(balloon.title, balloon.text, trayMessageIcon(balloon.iconFlags), ms);
        // Restarting cancels the end of a balloon this one replaces.
        m_balloonTimer.start(ms);
        return;
    }
    m_waiting = balloon;
    dispatchNotification();
}

void QtTrayShell::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        emit callback(TRAY_LBUTTONUP);
        break;
    case QSystemTrayIcon::DoubleClick:
        emit callback(TRAY_LBUTTONDBLCLK);
        break;
    case QSystemTrayIcon::Context:
        emit callback(TRAY_RBUTTONUP);
        break;
    case QSystemTrayIcon::MiddleClick:
        emit callback(TRAY_MBUTTONUP);
        break;
    default:
        break;
    }
}

void QtTrayShell::onMessageClicked()
{
    // Only a balloon still showing can end in a click; it ends once.
    if (!m_balloonTimer.isActive())
        return;
    m_balloonTimer.stop();
    emit callback(TRAY_BALLOONUSERCLICK);
}

QDBusConnection &QtTrayShell::bus()
{
    if (!m_bus)
        m_bus = QDBusConnection::sessionBus();
    return *m_bus;
}

void QtTrayShell::dispatchNotification()
{
    if (!m_waiting || m_busy)
        return;
    if (!bus().isConnected()) {
        m_waiting.reset();
        return;
    }
    if (!m_subscribed) {
        // From any sender: the handlers check that the sender is the service
        // that took our notification. Naming the service here would make Qt
        // look up its owner with a blocking call.
        bus().connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                      SLOT(onActionInvoked(uint, QString, QDBusMessage)));
        bus().connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                      SLOT(onNotificationClosed(uint, uint, QDBusMessage)));
        m_subscribed = true;
    }
    m_busy = true;
    if (m_capabilitiesKnown)
        sendNotification();
    else
        queryCapabilities();
}

// A service that reads markup in the body would take "<", ">" and "&" of the
// text as markup: ask once whether it does.
void QtTrayShell::queryCapabilities()
{
    auto *watcher = new QDBusPendingCallWatcher(
        bus().asyncCall(serviceCall("GetCapabilities"), kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> reply = *w;
        if (!reply.isError()) {
            m_capabilitiesKnown = true;
            m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
        }
        sendNotification();
    });
}

void QtTrayShell::sendNotification()
{
    if (!m_waiting) {
        m_busy = false;
        return;
    }
    const Balloon balloon = *m_waiting;
    m_waiting.reset();

    QString body = balloon.text;
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (m_bodyMarkup)
        body = body.toHtmlEscaped();
    QDBusMessage call = serviceCall(QStringLiteral("Notify"));
    // The "default" action is the click on the notification itself.
    call << kAppName << m_notificationId << notificationIcon(balloon.iconFlags) << balloon.title
         << body << QStringList{QStringLiteral("default"), QString()} << QVariantMap()
         << (usableTimeout(balloon.timeout) ? int(balloon.timeout) : -1);

    auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        m_busy = false;
        if (reply.isError()) {
            m_notificationId = 0;
        } else {
            m_notificationId = reply.value();
            m_server = reply.reply().service();
            // The icon went away while the service was taking the balloon.
            if (!m_added)
                closeNotification();
        }
        dispatchNotification();
    });
}

void QtTrayShell::closeNotification()
{
    if (m_notificationId == 0)
        return;
    QDBusMessage call = serviceCall(QStringLiteral("CloseNotification"));
    call << m_notificationId;
    bus().asyncCall(call);
    m_notificationId = 0;
}

void QtTrayShell::onActionInvoked(uint id, const QString &, const QDBusMessage &message)
{
    if (id == 0 || id != m_notificationId || message.service() != m_server)
        return;
    // A click ends the notification: its closing that follows is no event.
    m_notificationId = 0;
    emit callback(TRAY_BALLOONUSERCLICK);
}

void QtTrayShell::onNotificationClosed(uint id, uint, const QDBusMessage &message)
{
    if (id == 0 || id != m_notificationId || message.service() != m_server)
        return;
    m_notificationId = 0;
    emit callback(TRAY_BALLOONTIMEOUT);
}

} // namespace marovi
