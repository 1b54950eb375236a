// The program's icon in the desktop's notification area, and short notices
// shown from it. Notifier holds what every desktop shares: texts cut as GBK
// bytes (tooltip 127, notice text 255, title 63; ending at the first NUL,
// never splitting a character) and notices dropped while there is no icon to
// show them from. A subclass carries the result to a desktop.
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

#include <chrono>

namespace marovi {

struct Notice {
    enum class Icon { None, Information, Warning, Critical };
    QString title;
    QString text;
    Icon icon = Icon::Information;
    std::chrono::milliseconds duration{2000};
};

class Notifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Puts the icon in the tray with this image and tooltip (again: changes
    // them). A null icon leaves the image as it was, which on a first call is
    // none: the icon then stays out of sight until it gets an image.
    void showIcon(const QIcon &icon, const QString &toolTip);
    // Changes the tooltip of the icon shown; while no icon is shown, nothing.
    void setToolTip(const QString &toolTip);
    // Takes the icon (and any notice showing) away. No event loop runs here.
    void hideIcon();
    bool isIconShown() const { return m_iconShown; }

    // Shows the notice, replacing any notice still showing. Dropped quietly
    // while the icon is not shown, and when it has no text. Without a title
    // it has no icon.
    void showNotice(const Notice &notice);
    // The program's own notices: title "Tavik提示", information icon, 2000 ms.
    void notify(const QString &text);

    // Checks or clears the menu's item "开机自动启动" (starting at login).
    void setAutostartChecked(bool checked);
    // Only tests ask, to hold that the item shows whether the program starts
    // at login.
    bool isAutostartChecked() const { return m_autostartChecked; }

signals:
    // A mouse button went up over the icon (doubleClick false) or
    // double-clicked it.
    void iconClicked(Qt::MouseButton button, bool doubleClick);
    // The user chose an entry of the icon's menu: show the window, or quit.
    void showWindowChosen();
    void quitChosen();
    // The user chose "开机自动启动" in the icon's menu: on when that checked
    // it, false when it cleared it.
    void autostartChosen(bool on);
    // The icon's menu is about to open.
    void menuAboutToShow();

protected:
    // What the desktop is asked to do; texts already cut.
    virtual void applyIcon(const QIcon &icon, const QString &toolTip) = 0; // show or update
    virtual void removeIcon() = 0;
    virtual void applyNotice(const Notice &notice) = 0;
    virtual void applyAutostartChecked(bool checked) = 0;

private:
    bool m_iconShown = false;
    bool m_autostartChecked = false;
    QIcon m_icon;
    QString m_toolTip; // as cut
};

} // namespace marovi
