#include "tray/kestromsgtips.h"

#include "app/codepage.h"
#include "tray/qttrayshell.h"

#include <QCoreApplication>
#include <QWidget>

namespace marovi {

namespace {

constexpr quint32 kRecordSize = 488;
constexpr quint32 kIconId = 1;
constexpr quint32 kCallbackMessage = TRAY_MOUSEMOVE;

// text as the shell reads it from a fixed field of size bytes: code page 936,
// ending at the first NUL, cut to leave room for the terminating NUL without
// splitting a character.
QByteArray fieldText(const QString &text, int size)
{
    QByteArray bytes = toAnsi(text);
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return ansiPrefix(bytes, size - 1);
}

} // namespace

TrayEvent decodeTrayCallback(int code)
{
    const auto click = [](int button, bool dbClick) {
        return TrayEvent{TrayEvent::MouseClick, button, dbClick, false};
    };
    switch (code) {
    case TRAY_LBUTTONUP:
        return click(1, false);
    case TRAY_LBUTTONDBLCLK:
        return click(1, true);
    case TRAY_RBUTTONUP:
        return click(2, false);
    case TRAY_RBUTTONDBLCLK:
        return click(2, true);
    case TRAY_MBUTTONUP:
        return click(4, false);
    case TRAY_MBUTTONDBLCLK:
        return click(4, true);
    case TRAY_BALLOONTIMEOUT:
        return TrayEvent{TrayEvent::TrayMsgBoxClick, 0, false, true};
    case TRAY_BALLOONUSERCLICK:
        return TrayEvent{TrayEvent::TrayMsgBoxClick, 0, false, false};
    default:
        return {};
    }
}

} // namespace marovi

using namespace marovi;

kestroMsgTips::kestroMsgTips(QObject *parent) : kestroMsgTips(new QtTrayShell, parent)
{
    // The shell made here belongs to this object.
    m_shell->setParent(this);
}

kestroMsgTips::kestroMsgTips(TrayShell *shell, QObject *parent) : QObject(parent), m_shell(shell)
{
    if (m_shell)
        connect(m_shell, &TrayShell::callback, this, &kestroMsgTips::handleCallback);
}

void kestroMsgTips::DelTrayIcon()
{
    m_record.uFlags = 0;
    send(NIM_DELETE);
    // Let the desktop take the icon away now rather than after the caller's
    // handler ends (which, at exit, may be never).
    QCoreApplication::processEvents();
}

void kestroMsgTips::AddTrayIcon(QWidget *EventPic)
{
    m_eventPic = EventPic;
    m_record.uID = kIconId;
    refreshWindow();
    m_record.cbSize = kRecordSize;
    m_record.uFlags = NIF_MESSAGE | NIF_ICON | NIF_INFO;
    m_record.uCallbackMessage = kCallbackMessage;
    m_record.dwState = 0;
    m_record.dwStateMask = 0;
    send(NIM_ADD);
}

void kestroMsgTips::SetTrayTip(const QString &Tip)
{
    m_tip = Tip;
    m_record.szTip = fieldText(Tip, kTrayTipSize);
    m_record.uFlags = NIF_TIP;
    send(NIM_MODIFY);
}

void kestroMsgTips::SetTrayIcon(const TrayPicture &Pic)
{
    if (Pic.type() != TrayPicture::Icon)
        return;
    m_icon = Pic.icon();
    m_record.hIcon = m_icon.cacheKey();
    m_record.uFlags = NIF_ICON;
    send(NIM_MODIFY);
}

void kestroMsgTips::SetTrayMsgbox(const QString &MsgInfo, int MsgFlags, const QString &MsgTitle,
                                  int MsgTimeout)
{
    m_record.cbSize = kRecordSize;
    refreshWindow();
    m_record.uID = kIconId;
    m_record.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO;
    m_record.uCallbackMessage = kCallbackMessage;
    // The balloon message carries the tooltip too: send the current one so
    // that it stays as it was.
    m_record.szTip = fieldText(m_tip, kTrayTipSize);
    m_record.dwState = 0;
    m_record.dwStateMask = 0;
    m_record.szInfo = fieldText(MsgInfo, kTrayInfoSize);
    m_record.szInfoTitle = fieldText(MsgTitle, kTrayInfoTitleSize);
    m_record.dwInfoFlags = MsgTitle.isEmpty() ? 0 : static_cast<quint32>(MsgFlags);
    m_record.uTimeout = static_cast<quint32>(MsgTimeout);
    send(NIM_MODIFY);
}

void kestroMsgTips::handleCallback(int code)
{
    const TrayEvent event = decodeTrayCallback(code);
    switch (event.kind) {
    case TrayEvent::MouseClick:
        emit MouseClick(event.button, event.dbClick);
        break;
    case TrayEvent::TrayMsgBoxClick:
        emit TrayMsgBoxClick(event.closeClick);
        break;
    case TrayEvent::Nothing:
        break;
    }
}

// The record names the icon by its event widget; while there is none (or it
// is gone) the record keeps the widget it last named.
void kestroMsgTips::refreshWindow()
{
    if (m_eventPic)
        m_record.hWnd = reinterpret_cast<quintptr>(m_eventPic.data());
}

void kestroMsgTips::send(int message)
{
    if (m_shell)
        m_shell->notify(message, m_record, m_icon);
}
