#include "tray/traynotifier.h"

#include "constants.h"

#include <QAction>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QMenu>
#include <QVariantMap>

#include <limits>

namespace marovi {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kAppName = QString::fromUtf8(kProductTitle);

// How long a call to the notification service may take; notices that come
// meanwhile wait, so this bounds how late one can show.
constexpr int kCallTimeoutMs = kBusCallLimitMs;

// How long a notice of the tray host counts as showing when its duration is
// of no use.
constexpr int kDefaultBalloonMs = 10000;

// The duration in milliseconds when it is one the desktop can take, else
// nothing.
std::optional<int> usableDuration(std::chrono::milliseconds duration)
{
    if (duration.count() <= 0 || duration.count() > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(duration.count());
}

QSystemTrayIcon::MessageIcon trayMessageIcon(Notice::Icon icon)
{
    switch (icon) {
    case Notice::Icon::Information:
        return QSystemTrayIcon::Information;
    case Notice::Icon::Warning:
        return QSystemTrayIcon::Warning;
    case Notice::Icon::Critical:
        return QSystemTrayIcon::Critical;
    case Notice::Icon::None:
        break;
    }
    return QSystemTrayIcon::NoIcon;
}

QString notificationIcon(Notice::Icon icon)
{
    switch (icon) {
    case Notice::Icon::Information:
        return QStringLiteral("dialog-information");
    case Notice::Icon::Warning:
        return QStringLiteral("dialog-warning");
    case Notice::Icon::Critical:
        return QStringLiteral("dialog-error");
    case Notice::Icon::None:
        break;
    }
    return {};
}

QDBusMessage serviceCall(const QString &method)
{
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

} // namespace

TrayNotifier::TrayNotifier(QObject *parent)
    : Notifier(parent), m_menu(std::make_unique<QMenu>()), m_tray(new QSystemTrayIcon(this))
{
    connect(m_menu->addAction(QStringLiteral("显示主窗口")), &QAction::triggered, this,
            &Notifier::showWindowChosen);
    m_autostartItem = m_menu->addAction(QStringLiteral("开机自动启动"));
    m_autostartItem->setCheckable(true);
    // The item's new check state; whoever answers sets the state that holds.
    connect(m_autostartItem, &QAction::triggered, this, &Notifier::autostartChosen);
    connect(m_menu->addAction(QStringLiteral("退出")), &QAction::triggered, this,
            &Notifier::quitChosen);
    connect(m_menu.get(), &QMenu::aboutToShow, this, &Notifier::menuAboutToShow);
    m_tray->setContextMenu(m_menu.get());
    connect(m_tray, &QSystemTrayIcon::activated, this, &TrayNotifier::onActivated);
}

TrayNotifier::TrayNotifier(const QDBusConnection &bus, QObject *parent) : TrayNotifier(parent)
{
    m_bus = bus;
}

TrayNotifier::~TrayNotifier()
{
    // The icon goes before the menu it shows.
    delete m_tray;
}

bool TrayNotifier::trayShowsBalloons() const
{
    return QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages();
}

bool TrayNotifier::trayCanHoldIcon() const
{
    return QSystemTrayIcon::isSystemTrayAvailable() ||
           QGuiApplication::platformName() == QLatin1String("xcb");
}

void TrayNotifier::applyIcon(const QIcon &icon, const QString &toolTip)
{
    m_tray->setIcon(icon);
    m_tray->setToolTip(toolTip);
    // An icon without an image would be an empty slot in the tray: it shows
    // from its first image on.
    m_tray->setVisible(!icon.isNull() && trayCanHoldIcon());
}

void TrayNotifier::applyAutostartChecked(bool checked)
{
    m_autostartItem->setChecked(checked);
}

void TrayNotifier::removeIcon()
{
    m_tray->hide();
    // The notice goes with its icon.
    m_waiting.reset();
    closeNotification();
}

void TrayNotifier::applyNotice(const Notice &notice)
{
    if (trayShowsBalloons()) {
        const int ms = usableDuration(notice.duration).value_or(kDefaultBalloonMs);
        m_tray->showMessage(notice.title, notice.text, trayMessageIcon(notice.icon), ms);
        return;
    }
    m_waiting = notice;
    dispatchNotification();
}

void TrayNotifier::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        emit iconClicked(Qt::LeftButton, false);
        break;
    case QSystemTrayIcon::DoubleClick:
        emit iconClicked(Qt::LeftButton, true);
        break;
    case QSystemTrayIcon::Context:
        emit iconClicked(Qt::RightButton, false);
        break;
    case QSystemTrayIcon::MiddleClick:
        emit iconClicked(Qt::MiddleButton, false);
        break;
    case QSystemTrayIcon::Unknown:
        break;
    }
}

QDBusConnection &TrayNotifier::bus()
{
    if (!m_bus)
        m_bus = QDBusConnection::sessionBus();
    return *m_bus;
}

void TrayNotifier::dispatchNotification()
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
void TrayNotifier::queryCapabilities()
{
    auto *watcher = new QDBusPendingCallWatcher(
        bus().asyncCall(serviceCall(QStringLiteral("GetCapabilities")), kCallTimeoutMs), this);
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

void TrayNotifier::sendNotification()
{
    if (!m_waiting) {
        m_busy = false;
        return;
    }
    const Notice notice = *m_waiting;
    m_waiting.reset();

    QString body = notice.text;
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (m_bodyMarkup)
        body = body.toHtmlEscaped();
    QDBusMessage call = serviceCall(QStringLiteral("Notify"));
    // The "default" action is the click on the notification itself.
    call << kAppName << m_notificationId << notificationIcon(notice.icon) << notice.title << body
         << QStringList{QStringLiteral("default"), QString()} << QVariantMap()
         << usableDuration(notice.duration).value_or(-1);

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
            // The icon went away while the service was taking the notice.
            if (!isIconShown())
                closeNotification();
        }
        dispatchNotification();
    });
}

void TrayNotifier::closeNotification()
{
    if (m_notificationId == 0)
        return;
    QDBusMessage call = serviceCall(QStringLiteral("CloseNotification"));
    call << m_notificationId;
    bus().asyncCall(call);
    m_notificationId = 0;
}

void TrayNotifier::onActionInvoked(uint id, const QString &, const QDBusMessage &message)
{
    if (id == 0 || id != m_notificationId || message.service() != m_server)
        return;
    // A click ends the notification: there is none to replace or close now.
    m_notificationId = 0;
}

void TrayNotifier::onNotificationClosed(uint id, uint, const QDBusMessage &message)
{
    if (id == 0 || id != m_notificationId || message.service() != m_server)
        return;
    m_notificationId = 0;
}

} // namespace marovi
