/*
 * Compares two tray records on all thirteen of their fields, texts byte for byte; operator!= in
 * the header negates this.
 */
#include "tray/trayshell.h"

namespace marovi {

bool operator==(const TrayRecord &a, const TrayRecord &b)
{
    return a.cbSize == b.cbSize && a.hWnd == b.hWnd && a.uID == b.uID && a.uFlags == b.uFlags &&
           a.uCallbackMessage == b.uCallbackMessage && a.hIcon == b.hIcon && a.szTip == b.szTip &&
           a.dwState == b.dwState && a.dwStateMask == b.dwStateMask && a.szInfo == b.szInfo &&
           a.uTimeout == b.uTimeout && a.szInfoTitle == b.szInfoTitle &&
           a.dwInfoFlags == b.dwInfoFlags;
}

} // namespace marovi
