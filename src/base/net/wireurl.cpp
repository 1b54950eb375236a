#include "net/wireurl.h"

#include "text/codepage.h"

namespace marovi {

namespace {

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
}

// ASCII characters that cannot stand in a URL as they are.
bool mustEncodeAscii(char16_t c)
{
    if (c <= 0x20 || c == 0x7F)
        return true;
    switch (c) {
    case '"':
    case '#':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
        return true;
    default:
        return false;
    }
}

void appendPercent(QByteArray &out, unsigned char byte)
{
    static const char hex[] = "0123456789ABCDEF";
    out += '%';
    out += hex[byte >> 4];
    out += hex[byte & 0x0F];
}

// The offsets of the authority in text ("scheme://authority/..."), or
// begin == end when the text has none.
void findAuthority(const QString &text, qsizetype &begin, qsizetype &end)
{
    begin = end = 0;
    const qsizetype mark = text.indexOf(QLatin1String("://"));
    if (mark <= 0)
        return;
    for (qsizetype i = 0; i < mark; ++i) {
        const QChar c = text[i];
        const bool ok =
            (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
            (i > 0 && ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.'));
        if (!ok)
            return;
    }
    begin = mark + 3;
    end = begin;
    while (end < text.size() && text[end] != u'/' && text[end] != u'?')
        ++end;
}

// The URL text with the characters that cannot stand in a URL encoded, as
// the header describes; not checked for validity.
QByteArray encodeUrlText(const QString &text)
{
    qsizetype authorityBegin = 0;
    qsizetype authorityEnd = 0;
    findAuthority(text, authorityBegin, authorityEnd);

    QByteArray out;
    out.reserve(text.size() + 16);
    bool inQuery = false;
    for (qsizetype i = 0; i < text.size();) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            if (u == '%' &&
                !(i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2])))
                out += "%25";
            else if (u == '?' && inQuery)
                out += "%3F"; // a "?" inside a value: some servers refuse a second one raw
            else if (mustEncodeAscii(u))
                appendPercent(out, static_cast<unsigned char>(u));
            else
                out += static_cast<char>(u);
            inQuery = inQuery || (u == '?' && i >= authorityEnd);
            ++i;
            continue;
        }
        // A run of non-ASCII characters, within or outside the authority.
        const bool inAuthority = i >= authorityBegin && i < authorityEnd;
        qsizetype end = i + 1;
        while (end < text.size() && text[end].unicode() >= 0x80 &&
               (end >= authorityBegin && end < authorityEnd) == inAuthority)
            ++end;
        const QString run = text.mid(i, end - i);
        if (inAuthority) {
            out += run.toUtf8(); // the host: QUrl applies the IDN rules
        } else {
            for (const char byte : marovi::toAnsi(run))
                appendPercent(out, static_cast<unsigned char>(byte));
        }
        i = end;
    }
    return out;
}

} // namespace

QUrl wireUrl(const QString &text)
{
    const QByteArray encoded = encodeUrlText(text);
    QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return {};
    return url;
}

} // namespace marovi
