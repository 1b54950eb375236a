// The seam between the tray notice object and the desktop's notification
// area. The object keeps one tray record for the life of its icon and hands
// the whole record, with a message number, to a TrayShell; the shell reports
// what happens to the icon back as callback codes.
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QObject>
#include <QtGlobal>

namespace marovi {

// Message numbers handed to TrayShell::notify.
enum TrayMessage : int {
    NIM_ADD = 0,
    NIM_MODIFY = 1,
    NIM_DELETE = 2,
};

// Bits of TrayRecord::uFlags: which fields a message carries.
enum TrayFlag : quint32 {
    NIF_MESSAGE = 0x01,
    NIF_ICON = 0x02,
    NIF_TIP = 0x04,
    NIF_INFO = 0x10,
};

// Balloon icon in TrayRecord::dwInfoFlags (the low four bits).
enum TrayInfoIcon : quint32 {
    NIIF_NONE = 0,
    NIIF_INFO = 1,
    NIIF_WARNING = 2,
    NIIF_ERROR = 3,
    NIIF_ICON_MASK = 0x0F,
};

// Callback codes that a shell reports for the icon.
enum TrayCallback : int {
    TRAY_MOUSEMOVE = 0x200,
    TRAY_LBUTTONDOWN = 0x201,
    TRAY_LBUTTONUP = 0x202,
    TRAY_LBUTTONDBLCLK = 0x203,
    TRAY_RBUTTONDOWN = 0x204,
    TRAY_RBUTTONUP = 0x205,
    TRAY_RBUTTONDBLCLK = 0x206,
    TRAY_MBUTTONDOWN = 0x207,
    TRAY_MBUTTONUP = 0x208,
    TRAY_MBUTTONDBLCLK = 0x209,
    TRAY_BALLOONSHOW = 0x402,
    TRAY_BALLOONHIDE = 0x403,
    TRAY_BALLOONTIMEOUT = 0x404,
    TRAY_BALLOONUSERCLICK = 0x405,
};

// Capacities of the text fields in bytes, terminating NUL included.
constexpr int kTrayTipSize = 128;
constexpr int kTrayInfoSize = 256;
constexpr int kTrayInfoTitleSize = 64;

// The icon's data. Texts are code page 936 (GBK) bytes without the
// terminating NUL, never longer than their field's capacity minus one.
struct TrayRecord {
    quint32 cbSize = 0;
    quintptr hWnd = 0; // identifies the event widget; never dereferenced
    quint32 uID = 0;
    quint32 uFlags = 0;
    quint32 uCallbackMessage = 0;
    qint64 hIcon = 0; // cache key of the icon the object holds, 0 for none
    QByteArray szTip;
    quint32 dwState = 0;
    quint32 dwStateMask = 0;
    QByteArray szInfo;
    quint32 uTimeout = 0; // milliseconds
    QByteArray szInfoTitle;
    quint32 dwInfoFlags = 0;

    friend bool operator==(const TrayRecord &a, const TrayRecord &b);
    friend bool operator!=(const TrayRecord &a, const TrayRecord &b) { return !(a == b); }
};

// The notification area as the tray notice object sees it.
class TrayShell : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Carries out one message for the icon that record names. icon is the
    // image that record.hIcon stands for (null when there is none); it is
    // only looked at when record.uFlags has NIF_ICON. Nothing is reported
    // back: a message the shell cannot carry out is dropped.
    virtual void notify(int message, const TrayRecord &record, const QIcon &icon) = 0;

signals:
    // Something happened to the icon or its balloon: one of TrayCallback.
    void callback(int code);
};

} // namespace marovi
