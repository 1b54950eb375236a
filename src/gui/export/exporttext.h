// The export text: the page's issue and bet numbers in the fixed two-line
// form that other betting software reads from the window.
#pragma once

#include "page/pagescript.h"

#include <QString>

namespace marovi {

// What the export holds when the page gives no bet numbers, or could not be
// read.
inline constexpr char kNoNumbersText[] = "没有发现可以复制的投注号码，请先组号！";

// The longest issue and bet numbers that are exported, in characters; longer
// ones come from a page that is broken or hostile.
inline constexpr qsizetype kMaxIssueChars = 256;
inline constexpr qsizetype kMaxNumbersChars = 64 * 1024;

// "投注期:" + issue + CR LF + numbers + " " + CR LF, where the issue is
// "0001-9999期:" when empty (null adds nothing) and loses its line breaks
// (CR, LF, VT, FF, NEL, U+2028, U+2029) and NUL characters, so that the text
// keeps its two lines whatever the page holds, and the numbers keep only
// digits, white space, "*" and ",". The no-numbers message instead when the
// bet numbers are empty or null, hold no digit once filtered, are longer than
// kMaxNumbersChars, or the issue is longer than kMaxIssueChars.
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
