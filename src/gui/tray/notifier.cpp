#include "tray/notifier.h"

#include "text/codepage.h"

namespace marovi {

namespace {

// Longest texts in GBK bytes: what a notification area shows whole, and
// what betting software that reads the tooltip and notices expects.
constexpr int kMaxToolTipBytes = 127;
constexpr int kMaxNoticeTextBytes = 255;
constexpr int kMaxNoticeTitleBytes = 63;

// text as it reaches the desktop: code page 936, ending at the first NUL, at
// most maxBytes bytes without splitting a character.
QString cutText(const QString &text, int maxBytes)
{
    QByteArray bytes = toAnsi(text);
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return fromAnsi(ansiPrefix(bytes, maxBytes));
}

} // namespace

void Notifier::showIcon(const QIcon &icon, const QString &toolTip)
{
    m_iconShown = true;
    if (!icon.isNull())
        m_icon = icon;
    m_toolTip = cutText(toolTip, kMaxToolTipBytes);
    applyIcon(m_icon, m_toolTip);
}

void Notifier::setToolTip(const QString &toolTip)
{
    if (!m_iconShown)
        return;
    m_toolTip = cutText(toolTip, kMaxToolTipBytes);
    applyIcon(m_icon, m_toolTip);
}

void Notifier::hideIcon()
{
    if (!m_iconShown)
        return;
    m_iconShown = false;
    removeIcon();
}

void Notifier::showNotice(const Notice &notice)
{
    if (!m_iconShown)
        return;
    Notice cut = notice;
    cut.text = cutText(notice.text, kMaxNoticeTextBytes);
    // An empty text has nothing to show, and leaves a notice showing as it is.
    if (cut.text.isEmpty())
        return;
    cut.title = cutText(notice.title, kMaxNoticeTitleBytes);
    if (notice.title.isEmpty())
        cut.icon = Notice::Icon::None;
    applyNotice(cut);
}

void Notifier::notify(const QString &text)
{
    Notice notice;
    notice.title = QStringLiteral("Tavik提示");
    notice.text = text;
    notice.icon = Notice::Icon::Information;
    notice.duration = std::chrono::milliseconds(2000);
    showNotice(notice);
}

void Notifier::setAutostartChecked(bool checked)
{
    m_autostartChecked = checked;
    applyAutostartChecked(checked);
}

} // namespace marovi
