/*
 * Wraps the tray balloon call with a fixed title, the information icon and a two-second time-out.
 */
#include "tray/notice.h"

#include "tray/kestromsgtips.h"

namespace marovi {

namespace {
constexpr int kNoticeIcon = NIIF_INFO;
constexpr int kNoticeTimeoutMs = 2000;
} // namespace

void showNotice(kestroMsgTips *tips, const QString &text)
{
    if (!tips)
        return;
    // The title is never empty, so the icon is kept, since SetTrayMsgbox drops it for an empty
    // title.
    tips->SetTrayMsgbox(text, kNoticeIcon, QStringLiteral("Tavik提示"), kNoticeTimeoutMs);
}

} // namespace marovi
