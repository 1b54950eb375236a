#include "export/exporttext.h"

#include "net/texthelpers.h"

namespace marovi {

QString exportText(const ScriptValue &issue, const ScriptValue &numbers)
{
    if (numbers.isEmpty() || numbers.isNull())
        return QString::fromUtf8(kNoNumbersText);
    const QString issueText = issue.isEmpty() ? QStringLiteral("0001-9999期:") : issue.toText();
    const QString filtered =
        regReplace(numbers.toText(), QStringLiteral("[^\\d\\s\\*\\,]*"), QString());
    return QStringLiteral("投注期:") + issueText + QStringLiteral("\r\n") + filtered +
           QStringLiteral(" \r\n");
}

} // namespace marovi
