/*
 * Turns the raw parts of a client request into usable values and formats parts of the reply. It
 * percent-decodes and splits query strings into a map from key to bytes, and it decodes those
 * bytes as GBK text with a cleanliness check. It also escapes text for HTML and writes the current
 * time as an HTTP Date value. parseQuery runs percentDecode on each key and value, and decodeGbk
 * goes through decodeWith and isCleanText. No state is shared between calls.
 */
#include "wire.h"

#include <QStringDecoder>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace vendor {

std::string httpDateNow()
{
    // The precise system clock: time() may read a coarse clock that lags the
    // real one by a scheduler tick, so a reply could be dated a second early.
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    static const char *const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    // gmtime_r fills UTC fields, so the value is right for the "GMT" suffix whatever the local
    // time zone is.
    gmtime_r(&now, &tm);
    char text[64];
    // tm_mon counts from 0 and tm_year counts years since 1900, hence the direct month index and
    // the +1900. The % 7 and % 12 keep both table indexes in range.
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[tm.tm_wday % 7],
                  tm.tm_mday, months[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return text;
}

namespace {

// Gives 0 to 15 for a hex digit of either case and -1 for anything else. percentDecode uses the -1
// to leave a malformed escape as it stands.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isCleanText(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Checks UTF-16 units one by one. It refuses C0 controls (tab and newline too), DEL,
        // U+FFFD (what a decoder puts in place of bytes it cannot map) and the private use area
        // E000 to F8FF.
        if (u < 0x20 || u == 0x7F || u == 0xFFFD || (u >= 0xE000 && u <= 0xF8FF))
            return false;
    }
    return true;
}

std::optional<QString> decodeWith(const char *encoding, const std::string &bytes)
{
    // Stateless means each call decodes its bytes alone, with no partial sequence carried over
    // from an earlier call.
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (!decoder.isValid() || decoder.hasError() || !isCleanText(text))
        return std::nullopt;
    return text;
}

} // namespace

std::string percentDecode(const std::string &text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Needs both hex digits before the end: "%41" gives 'A', while a trailing "%4" or a "%zz"
        // is copied unchanged.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // For example "%B5" gives 11 * 16 + 5 = 181, the single byte 0xB5.
                bytes.push_back(char(high * 16 + low));
                i += 2;
                continue;
            }
        }
        bytes.push_back(text[i]);
    }
    return bytes;
}

Query parseQuery(const std::string &text)
{
    Query query;
    // Looping while start <= size lets a trailing item be read. "a=1&&b" yields the items "a=1",
    // "" and "b"; the empty one is skipped and b gets an empty value. Empty text gives an empty
    // map.
    std::size_t start = (!text.empty() && text[0] == '?') ? 1 : 0;
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(start, end - start);
        if (!item.empty()) {
            const std::size_t equals = item.find('=');
            // With no "=", substr(0, npos) takes the whole item as the key.
            const std::string key = percentDecode(item.substr(0, equals));
            const std::string value = equals == std::string::npos
                                          ? std::string()
                                          : percentDecode(item.substr(equals + 1));
            query.emplace(key, value); // keeps the first occurrence
        }
        start = end + 1;
    }
    return query;
}

std::string queryOf(const std::string &target)
{
    const std::size_t mark = target.find('?');
    return mark == std::string::npos ? std::string() : target.substr(mark + 1);
}

std::optional<QString> decodeGbk(const std::string &bytes)
{
    return decodeWith("GBK", bytes);
}

std::string htmlEscape(const std::string &utf8)
{
    std::string out;
    out.reserve(utf8.size());
    // Works byte by byte, which is safe for UTF-8: every byte of a multi-byte character is 0x80 or
    // above, so only the ASCII characters listed can match.
    for (const char c : utf8) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

} // namespace vendor
