// Pattern replacement with any pattern, text and replacement; the filter of
// the export text keeps only digits, white space, "*" and ",".
#include "fuzzinput.h"
#include "text/texthelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = fuzz::pieces(data, size, 3);
    const QString text = QString::fromUtf8(parts[0]);
    (void)marovi::regReplace(text, QString::fromUtf8(parts[1]), QString::fromUtf8(parts[2]));
    const QString filtered =
        marovi::regReplace(text, QStringLiteral("[^\\d\\s\\*\\,]*"), QString());
    for (QChar c : filtered) {
        const char16_t u = c.unicode();
        fuzz::require((u >= '0' && u <= '9') || u == ' ' || u == '\t' || u == '\n' || u == '\r' ||
                      u == '\f' || u == '\v' || u == '*' || u == ',');
    }
    return 0;
}
