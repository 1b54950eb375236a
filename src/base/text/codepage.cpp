#include "text/codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace marovi {

QByteArray toAnsi(const QString &text)
{
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

QString fromAnsi(const QByteArray &bytes)
{
    QStringDecoder decoder("GBK");
    return decoder.decode(bytes);
}

QByteArray ansiPrefix(const QByteArray &bytes, qsizetype maxBytes)
{
    if (bytes.size() <= maxBytes)
        return bytes;
    // Walk the characters from the start: a lead byte 0x81..0xFE opens a
    // two-byte character, or a four-byte one when a digit follows it.
    qsizetype end = 0;
    while (end < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[end]);
        qsizetype width = 1;
        if (lead >= 0x81 && lead <= 0xFE && end + 1 < bytes.size()) {
            const auto next = static_cast<unsigned char>(bytes[end + 1]);
            width = (next >= 0x30 && next <= 0x39) ? 4 : 2;
        }
        if (end + width > maxBytes)
            break;
        end += width;
    }
    return bytes.left(end);
}

} // namespace marovi
