// TrayShell over Qt: the icon is a QSystemTrayIcon. Balloons go to the tray
// host when it can show them, and otherwise to the desktop's notification
// service (org.freedesktop.Notifications) over D-Bus, so that a desktop
// without a tray host still shows notices. With neither, balloons are
// dropped quietly.
#pragma once

#include "tray/trayshell.h"

#include <QDBusConnection>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>

#include <optional>

class QDBusMessage;
class QDBusPendingCallWatcher;

namespace marovi {

class QtTrayShell : public TrayShell
{
    Q_OBJECT
public:
    // Reaches the notification service on the session bus, which it connects
    // to only when a balloon first needs it.
    explicit QtTrayShell(QObject *parent = nullptr);
    // Reaches the notification service on bus.
    explicit QtTrayShell(const QDBusConnection &bus, QObject *parent = nullptr);

    void notify(int message, const TrayRecord &record, const QIcon &icon) override;

    QSystemTrayIcon *trayIcon() const { return m_tray; }

protected:
    // Whether the tray host shows balloons itself.
    virtual bool trayShowsBalloons() const;

private slots:
    void onActionInvoked(uint id, const QString &actionKey, const QDBusMessage &message);
    void onNotificationClosed(uint id, uint reason, const QDBusMessage &message);

private:
    struct Balloon {
        QString title;
        QString text;
        quint32 iconFlags = 0;
        quint32 timeout = 0;
    };

    void apply(const TrayRecord &record, const QIcon &icon);
    void showBalloon(const Balloon &balloon);
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    void onMessageClicked();

    // The notification service: one call in flight at a time; a balloon
    // that comes meanwhile waits, and a later one takes its place.
    QDBusConnection &bus();
    void dispatchNotification();
    void queryCapabilities();
    void sendNotification();
    void closeNotification();

    QSystemTrayIcon *m_tray;
    bool m_added = false;
    QTimer m_balloonTimer; // runs while a tray balloon shows

    std::optional<QDBusConnection> m_bus;
    bool m_subscribed = false;
    bool m_busy = false;
    bool m_capabilitiesKnown = false;
    bool m_bodyMarkup = false;
    std::optional<Balloon> m_waiting;
    uint m_notificationId = 0; // our notification on screen, 0 for none
    QString m_server;          // unique name of the service that shows it
};

} // namespace marovi
