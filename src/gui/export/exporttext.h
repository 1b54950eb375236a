// The export text: the page's issue and bet numbers in the fixed two-line
// form that other betting software reads from the window.
#pragma once

#include "page/pagescript.h"

#include <QString>

namespace marovi {

// What the export holds when the page gives no bet numbers, or could not be
// read.
inline constexpr char kNoNumbersText[] = "没有发现可以复制的投注号码，请先组号！";

// "投注期:" + issue + CR LF + numbers + " " + CR LF, where the issue is
// "0001-9999期:" when empty (null adds nothing) and the numbers keep only
// digits, white space, "*" and ","; the no-numbers message when the bet
// numbers are empty or null.
QString exportText(const ScriptValue &issue, const ScriptValue &numbers);

// The issue and the bet numbers of an export text, as exportText put them
// in (the numbers without the blank that follows them); both empty for the
// no-numbers text and for any text not of that form. The issue ends at the
// first line break after which only what the number filter keeps follows.
struct ExportParts {
    QString issue;
    QString numbers;
};
ExportParts exportParts(const QString &text);

} // namespace marovi
