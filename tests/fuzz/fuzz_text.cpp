// Text helpers: URL encoding gives only safe characters and decodes to the
// code page 936 bytes of the text; the code page conversions and the cut
// on a character boundary.
#include "fuzzinput.h"
#include "text/codepage.h"
#include "text/texthelpers.h"

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);

    const QString encoded = marovi::urlEncode(text);
    for (QChar c : encoded) {
        const char16_t u = c.unicode();
        fuzz::require((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                      u == '+' || u == '%');
    }
    QByteArray decoded = encoded.toLatin1();
    decoded.replace('+', ' ');
    fuzz::require(QByteArray::fromPercentEncoding(decoded) == marovi::toAnsi(text));

    // Text read back from its own bytes gives the same bytes again.
    const QByteArray ansi = marovi::toAnsi(text);
    fuzz::require(marovi::toAnsi(marovi::fromAnsi(ansi)) == ansi);
    // Any bytes read as text, and cut on a character boundary.
    (void)marovi::fromAnsi(bytes);
    for (qsizetype limit : {qsizetype(0), qsizetype(1), ansi.size() / 2, qsizetype(63)}) {
        const QByteArray prefix = marovi::ansiPrefix(ansi, limit);
        fuzz::require(prefix.size() <= limit && ansi.startsWith(prefix));
        fuzz::require(marovi::fromAnsi(ansi).startsWith(marovi::fromAnsi(prefix)));
    }
    return 0;
}
