#include "export/exporttext.h"

#include "text/texthelpers.h"

#include <algorithm>

namespace marovi {

namespace {

const QString kIssuePrefix = QStringLiteral("投注期:");
const QString kNumbersEnd = QStringLiteral(" \r\n");
const QString kLineBreak = QStringLiteral("\r\n");
const QString kNoIssue = QStringLiteral("0001-9999期:");
// What the bet numbers must not hold: all but digits, white space, "*"
// and ",".
const QString kNotNumbers = QStringLiteral("[^\\d\\s\\*\\,]*");

// What the issue must not hold: it would break the text's lines, reach a
// terminal that prints it, or turn the text around on screen.
bool unsafeInIssue(QChar c)
{
    if (c.category() == QChar::Other_Control) // C0, DEL and C1
        return true;
    switch (c.unicode()) {
    case 0x061C: // Arabic letter mark
    case 0x200E: // left-to-right and right-to-left marks
    case 0x200F:
    case 0x2028: // line and paragraph separators
    case 0x2029:
        return true;
    default:
        // Embeddings, overrides and isolates.
        return (c.unicode() >= 0x202A && c.unicode() <= 0x202E) ||
               (c.unicode() >= 0x2066 && c.unicode() <= 0x2069);
    }
}

// The white space that the number filter keeps and that would break a line.
bool breaksALine(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

bool holdsDigit(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

ExportValue ExportValue::noNumbers()
{
    return {QString::fromUtf8(kNoNumbersText), QString(), QString()};
}

ExportValue ExportValue::fromPage(const ScriptValue &issue, const ScriptValue &numbers)
{
    if (numbers.isEmpty() || numbers.isNull() || numbers.toText().size() > kMaxNumbersChars)
        return noNumbers();
    QString issueText = issue.isEmpty() ? kNoIssue : issue.toText();
    if (issueText.size() > kMaxIssueChars)
        return noNumbers();
    issueText.removeIf(unsafeInIssue);
    QString filtered = regReplace(numbers.toText(), kNotNumbers, QString());
    if (!holdsDigit(filtered))
        return noNumbers();
    std::replace_if(filtered.begin(), filtered.end(), breaksALine, u' ');
    return {kIssuePrefix + issueText + kLineBreak + filtered + kNumbersEnd, issueText, filtered};
}

} // namespace marovi
