// The service's replies to a login and a sign-up: any text is judged, and a
// message shows the text with its line-break marks turned into CR LF. Only a
// reply of status 200 succeeds.
#include "account/accounttools.h"
#include "fuzzinput.h"

#include <QRegularExpression>

using namespace marovi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString reply = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString trimmed = trimSpaces(reply);

    // "ok" with no ASCII letter on either side.
    static const QRegularExpression okWord(QStringLiteral("(?<![A-Za-z])ok(?![A-Za-z])"));
    for (const int status : {200, 404}) {
        const AccountReply login = judgeLoginReply(reply, status);
        const bool loginFails = trimmed.isEmpty() || trimmed == QLatin1String("null");
        const bool loginSucceeds = status == 200 && !loginFails && trimmed.contains(okWord) &&
                                   trimmed.contains(QLatin1Char('|'));
        fuzz::require((login.kind == AccountReply::Failed) == loginFails);
        fuzz::require((login.kind == AccountReply::Succeeded) == loginSucceeds);
        if (login.kind == AccountReply::Message)
            fuzz::require(login.text ==
                          QString(trimmed).replace(QLatin1String("[br]"), QLatin1String("\r\n")));

        const AccountReply signUp = judgeSignUpReply(reply, status);
        const bool signUpFails = reply.isEmpty() || reply == QLatin1String("null");
        fuzz::require((signUp.kind == AccountReply::Failed) == signUpFails);
        fuzz::require((signUp.kind == AccountReply::Succeeded) ==
                      (status == 200 && !signUpFails && reply.contains(okWord)));
    }
    return 0;
}
