#include "export/exporttext.h"

#include "text/texthelpers.h"

#include <algorithm>

namespace marovi {

namespace {

const QString kIssuePrefix = QStringLiteral("投注期:");
const QString kNumbersEnd = QStringLiteral(" \r\n");
const QString kLineBreak = QStringLiteral("\r\n");
// What the bet numbers must not hold: all but digits, white space, "*"
// and ",".
const QString kNotNumbers = QStringLiteral("[^\\d\\s\\*\\,]*");

bool breaksALine(QChar c)
{
    switch (c.unicode()) {
    case u'\0':
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

bool holdsDigit(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

QString exportText(const ScriptValue &issue, const ScriptValue &numbers)
{
    const QString noNumbers = QString::fromUtf8(kNoNumbersText);
    if (numbers.isEmpty() || numbers.isNull() || numbers.toText().size() > kMaxNumbersChars)
        return noNumbers;
    QString issueText = issue.isEmpty() ? QStringLiteral("0001-9999期:") : issue.toText();
    if (issueText.size() > kMaxIssueChars)
        return noNumbers;
    issueText.removeIf(breaksALine);
    const QString filtered = regReplace(numbers.toText(), kNotNumbers, QString());
    if (!holdsDigit(filtered))
        return noNumbers;
    return kIssuePrefix + issueText + kLineBreak + filtered + kNumbersEnd;
}

ExportParts exportParts(const QString &text)
{
    if (!text.startsWith(kIssuePrefix) || !text.endsWith(kNumbersEnd))
        return {};
    const QString body =
        text.mid(kIssuePrefix.size(), text.size() - kIssuePrefix.size() - kNumbersEnd.size());
    for (qsizetype at = body.indexOf(kLineBreak); at >= 0; at = body.indexOf(kLineBreak, at + 1)) {
        const QString numbers = body.mid(at + kLineBreak.size());
        if (regReplace(numbers, kNotNumbers, QString()) == numbers)
            return {body.left(at), numbers};
    }
    return {};
}

} // namespace marovi
