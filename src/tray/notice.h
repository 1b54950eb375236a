// Notices: short texts shown as balloons of the program's tray icon.
#pragma once

#include <QString>

class kestroMsgTips;

namespace marovi {

// Shows text as a notice of tips, replacing any notice still showing. Does
// nothing when there is no tray object (before the icon is added or after it
// is removed).
void showNotice(kestroMsgTips *tips, const QString &text);

} // namespace marovi
