// Notifier over Qt: the icon is a QSystemTrayIcon. Notices go to the tray
// host when it can show them, and otherwise to the desktop's notification
// service (org.freedesktop.Notifications) over D-Bus, so that a desktop
// without a tray host still shows them. With neither, notices are dropped
// quietly. Where no tray host can ever hold the icon (a desktop other than
// X11 without one), the icon is never put up: Qt would only set up a watch
// for a host that the platform cannot tell about, and complain about it.
#pragma once

#include "tray/notifier.h"

#include <QDBusConnection>
#include <QString>
#include <QSystemTrayIcon>

#include <memory>
#include <optional>

class QAction;
class QDBusMessage;
class QMenu;

namespace marovi {

class TrayNotifier : public Notifier
{
    Q_OBJECT
public:
    // Reaches the notification service on the session bus, which it connects
    // to only when a notice first needs it.
    explicit TrayNotifier(QObject *parent = nullptr);
    // Reaches the notification service on bus.
    explicit TrayNotifier(const QDBusConnection &bus, QObject *parent = nullptr);
    ~TrayNotifier() override;

    // Only tests reach it, to play the tray host's clicks and read the icon
    // shown.
    QSystemTrayIcon *trayIcon() const { return m_tray; }
    // The icon's menu: "显示主窗口", "开机自动启动" (a check item) and "退出".
    QMenu *menu() const { return m_menu.get(); }

protected:
    // Whether the tray host shows notices itself.
    virtual bool trayShowsBalloons() const;
    // Whether the icon can show in a tray: a tray host is there, or, on X11,
    // Qt puts it up when one comes.
    virtual bool trayCanHoldIcon() const;

    void applyIcon(const QIcon &icon, const QString &toolTip) override;
    void removeIcon() override;
    void applyNotice(const Notice &notice) override;
    void applyAutostartChecked(bool checked) override;

private slots:
    void onActionInvoked(uint id, const QString &actionKey, const QDBusMessage &message);
    void onNotificationClosed(uint id, uint reason, const QDBusMessage &message);

private:
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    // The notification service: one call in flight at a time; a notice that
    // comes meanwhile waits, and a later one takes its place.
    QDBusConnection &bus();
    void dispatchNotification();
    void queryCapabilities();
    void sendNotification();
    void closeNotification();

    std::unique_ptr<QMenu> m_menu;
    QAction *m_autostartItem;
    QSystemTrayIcon *m_tray;

    std::optional<QDBusConnection> m_bus;
    bool m_subscribed = false;
    bool m_busy = false;
    bool m_capabilitiesKnown = false;
    bool m_bodyMarkup = false;
    std::optional<Notice> m_waiting;
    uint m_notificationId = 0; // our notification on screen, 0 for none
    QString m_server;          // unique name of the service that shows it
};

} // namespace marovi
