#include "export/exporttext.h"

#include "net/texthelpers.h"

namespace marovi {

namespace {

const QString kIssuePrefix = QStringLiteral("投注期:");
const QString kNumbersEnd = QStringLiteral(" \r\n");
const QString kLineBreak = QStringLiteral("\r\n");
// What the bet numbers must not hold: all but digits, white space, "*"
// and ",".
const QString kNotNumbers = QStringLiteral("[^\\d\\s\\*\\,]*");

} // namespace

QString exportText(const ScriptValue &issue, const ScriptValue &numbers)
{
    if (numbers.isEmpty() || numbers.isNull())
        return QString::fromUtf8(kNoNumbersText);
    const QString issueText = issue.isEmpty() ? QStringLiteral("0001-9999期:") : issue.toText();
    const QString filtered = regReplace(numbers.toText(), kNotNumbers, QString());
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
