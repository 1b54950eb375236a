// The export: the page's issue and bet numbers in the fixed two-line form
// that other betting software reads from the window and from the bus.
#pragma once

#include "page/pagescript.h"

#include <QMetaType>
#include <QString>

namespace marovi {

// What the export holds when the page gives no bet numbers, or could not be
// read.
inline constexpr char kNoNumbersText[] = "没有发现可以复制的投注号码，请先组号！";

// The longest issue and bet numbers that are exported, in characters; longer
// ones come from a page that is broken or hostile.
inline constexpr qsizetype kMaxIssueChars = 256;
inline constexpr qsizetype kMaxNumbersChars = 64 * 1024;

// One export: the text as the box and the bus show it, with the issue and
// the bet numbers it was made of.
//
// The text is "投注期:" + issue + CR LF + numbers + " " + CR LF. The issue is
// "0001-9999期:" when the page gives an empty one (null adds nothing) and
// loses every control character (C0 and C1: line breaks, NUL, ESC, BEL, ...),
// the line and paragraph separators and the bidirectional controls, so that
// it can neither break the text's two lines nor play tricks on a terminal or
// on the reading direction. The numbers keep only digits, white space, "*"
// and ",", with their line breaks made blanks (tabs stay). The no-numbers
// value instead (its text kNoNumbersText, issue and numbers empty) when the
// bet numbers are empty or null, hold no digit once filtered, are longer
// than kMaxNumbersChars, or the issue is longer than kMaxIssueChars.
struct ExportValue {
    QString text;
    QString issue;   // as it stands in the text
    QString numbers; // as they stand in the text, without the blank after them

    // The export of what the page holds.
    static ExportValue fromPage(const ScriptValue &issue, const ScriptValue &numbers);
    // The export when there are no numbers to give.
    static ExportValue noNumbers();

    bool hasNumbers() const { return !numbers.isEmpty(); }
    bool operator==(const ExportValue &other) const
    {
        return text == other.text && issue == other.issue && numbers == other.numbers;
    }
    bool operator!=(const ExportValue &other) const { return !(*this == other); }
};

} // namespace marovi

Q_DECLARE_METATYPE(marovi::ExportValue)
