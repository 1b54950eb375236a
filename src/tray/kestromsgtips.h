// The tray notice object: one icon of the program in the desktop's
// notification area, its image and tooltip, balloon notices shown from it,
// and the two events that clicks on the icon and its balloons raise.
#pragma once

#include "tray/trayshell.h"

#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>

class QWidget;

namespace marovi {

// A picture handed to SetTrayIcon. Only an icon can become the tray image;
// a bitmap, or a picture with nothing in it, has another type and is refused.
class TrayPicture
{
public:
    enum Type { None = 0, Bitmap = 1, Metafile = 2, Icon = 3 };

    TrayPicture() = default;
    // Implicit, so that a window icon can be handed over as it is.
    TrayPicture(const QIcon &icon) : m_type(icon.isNull() ? None : Icon), m_icon(icon) {}
    TrayPicture(const QPixmap &pixmap) : m_type(pixmap.isNull() ? None : Bitmap) {}

    Type type() const { return m_type; }
    // The image when type() is Icon, else a null icon.
    QIcon icon() const { return m_icon; }

private:
    Type m_type = None;
    QIcon m_icon;
};

// What one callback code raises.
struct TrayEvent {
    enum Kind { Nothing, MouseClick, TrayMsgBoxClick };
    Kind kind = Nothing;
    int button = 0;          // MouseClick: 1 left, 2 right, 4 middle
    bool dbClick = false;    // MouseClick
    bool closeClick = false; // TrayMsgBoxClick: true unless the balloon was clicked
};

// Maps a callback code of the shell to the event it raises; codes that mean
// nothing to the object (moves, presses, balloon shown or hidden, anything
// unknown) give TrayEvent::Nothing.
TrayEvent decodeTrayCallback(int code);

} // namespace marovi

// Named as the rest of the program knows it (see marovi::AppState), hence
// outside the namespace.
class kestroMsgTips : public QObject
{
    Q_OBJECT
public:
    // Shows its icon through the desktop's notification area.
    explicit kestroMsgTips(QObject *parent = nullptr);
    // Shows its icon through shell, which stays owned by the caller and
    // must outlive this object.
    explicit kestroMsgTips(marovi::TrayShell *shell, QObject *parent = nullptr);

    // Takes the icon out of the tray.
    void DelTrayIcon();
    // Puts the icon into the tray, without image, tooltip or balloon on a new
    // object. EventPic is the widget the icon belongs to (the window's hidden
    // picture box); it names the icon in the record.
    void AddTrayIcon(QWidget *EventPic);
    // Sets the tooltip.
    void SetTrayTip(const QString &Tip);
    // Sets the icon's image when Pic is an icon; any other picture changes
    // nothing.
    void SetTrayIcon(const marovi::TrayPicture &Pic);
    // Shows a balloon, replacing any balloon still showing. MsgFlags is the
    // balloon icon (1 information); without a title there is no icon.
    // MsgTimeout is in milliseconds.
    void SetTrayMsgbox(const QString &MsgInfo, int MsgFlags, const QString &MsgTitle,
                       int MsgTimeout);

    // The record as last handed to the shell.
    const marovi::TrayRecord &record() const { return m_record; }

signals:
    // A mouse button went up over the icon (DBClick false) or double-clicked
    // on it (DBClick true). Button: 1 left, 2 right, 4 middle.
    void MouseClick(int Button, bool DBClick);
    // A balloon ended: CloseClick is false when the user clicked it, true when
    // it went away otherwise.
    void TrayMsgBoxClick(bool CloseClick);

private:
    void handleCallback(int code);
    void refreshWindow();
    void send(int message);

    marovi::TrayShell *m_shell = nullptr;
    QPointer<QWidget> m_eventPic;
    marovi::TrayRecord m_record;
    QIcon m_icon;  // the image m_record.hIcon stands for
    QString m_tip; // the tooltip last set, re-sent with every balloon
};
