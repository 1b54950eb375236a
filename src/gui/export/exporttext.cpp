#include "export/exporttext.h"

#include "net/texthelpers.h"

#include <algorithm>

namespace marovi {

namespace {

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
    const QString filtered =
        regReplace(numbers.toText(), QStringLiteral("[^\\d\\s\\*\\,]*"), QString());
    if (!holdsDigit(filtered))
        return noNumbers;
    return QStringLiteral("投注期:") + issueText + QStringLiteral("\r\n") + filtered +
           QStringLiteral(" \r\n");
}

} // namespace marovi
