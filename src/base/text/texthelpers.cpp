/*
 * Offers two text services: URL encoding over the code-page-936 bytes from toAnsi, and a
 * regular-expression replace taking ECMAScript-style patterns and replacement strings. regReplace
 * first rewrites the pattern through ecmaPatternToPcre and compiles it case-insensitively. It then
 * walks every match, copying the text between matches unchanged and expanding the replacement for
 * each match through appendSubstitution. appendSubstitution needs the pattern's capture count to
 * tell $1..$99 from literal text.
 */
#include "text/texthelpers.h"

#include "text/codepage.h"

#include <QRegularExpression>

namespace marovi {

namespace {

bool isAsciiHex(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
}

// ASCII letters only: this decides the identity escapes and the letter after \c.
bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// The pattern rewritten from ECMAScript-style syntax into the PCRE2 syntax of
// QRegularExpression (see regReplace).
QString ecmaPatternToPcre(const QString &pattern)
{
    // Letters whose escape means the same in both syntaxes; every other
    // escaped letter is an identity escape in ECMAScript.
    static const QString sharedEscapes = QStringLiteral("bBdDsSwWfnrtk");
    QString out;
    out.reserve(pattern.size() + 8);
    // True between an opening [ and its closing ]. Inside a class only ] and a nested [ are looked
    // at, so $ and the empty-class forms keep their class meaning.
    bool inClass = false;
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = pattern[i];
        if (c == u'\\') {
            if (i + 1 >= n) {
                out += c; // a trailing backslash: invalid in both
                continue;
            }
            const QChar e = pattern[++i];
            // In ECMAScript \v is VT alone, but in PCRE2 it is any vertical space, so it becomes
            // the single code \x0B.
            if (e == u'v') {
                out += QLatin1String("\\x0B");
            } else if (e == u'u' && i + 4 < n && isAsciiHex(pattern[i + 1]) &&
                       isAsciiHex(pattern[i + 2]) && isAsciiHex(pattern[i + 3]) &&
                       isAsciiHex(pattern[i + 4])) {
                out += QLatin1String("\\x{") + pattern.mid(i + 1, 4) + QLatin1Char('}');
                i += 4;
            } else if (e == u'x') {
                if (i + 2 < n && isAsciiHex(pattern[i + 1]) && isAsciiHex(pattern[i + 2])) {
                    out += QLatin1String("\\x") + pattern.mid(i + 1, 2);
                    i += 2;
                } else {
                    // ECMAScript reads \x without two hex digits as a plain x.
                    out += u'x';
                }
            } else if (e == u'c') {
                if (i + 1 < n && isAsciiLetter(pattern[i + 1])) {
                    out += QLatin1String("\\c") + pattern[i + 1];
                    ++i;
                } else {
                    // \c with no letter after it is a literal backslash and c in ECMAScript; the
                    // doubled backslash keeps that meaning in PCRE2.
                    out += QLatin1String("\\\\c");
                }
            } else if (isAsciiLetter(e) && !sharedEscapes.contains(e)) {
                // An identity escape such as \e or \z loses its backslash, since PCRE2 would give
                // it another meaning.
                out += e;
            } else {
                out += c;
                out += e;
            }
            continue;
        }
        if (inClass) {
            if (c == u']')
                inClass = false;
            // A [ inside a class is escaped so that PCRE2 cannot read it as the start of a POSIX
            // class such as [:alpha:].
            if (c == u'[')
                out += u'\\';
            out += c;
            continue;
        }
        if (c == u'[') {
            if (pattern.mid(i, 2) == QLatin1String("[]")) {
                // In ECMAScript [] matches nothing, while PCRE2 would take the ] as a literal
                // member; (?!) never matches.
                out += QLatin1String("(?!)");
                ++i;
            } else if (pattern.mid(i, 3) == QLatin1String("[^]")) {
                // [^] matches any character, newlines included.
                out += QLatin1String("[\\s\\S]");
                i += 2;
            } else {
                inClass = true;
                out += c;
                if (i + 1 < n && pattern[i + 1] == u'^') {
                    out += u'^';
                    ++i;
                }
            }
            continue;
        }
        if (c == u'$') {
            // PCRE2's $ would also match before a final newline; \z keeps the match at the very
            // end.
            out += QLatin1String("\\z");
            continue;
        }
        out += c;
    }
    return out;
}

} // namespace

QString urlEncode(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    const QByteArray bytes = marovi::toAnsi(text);
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) {
            out += QLatin1Char(char(b));
        } else if (b == ' ') {
            out += QLatin1Char('+');
        } else {
            out += QLatin1Char('%');
            // Example: "a b/" gives "a+b%2F". The byte / is 0x2F, whose high nibble 2 and low
            // nibble F index hex.
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 0x0F]);
        }
    }
    return out;
}

namespace {

// ECMAScript's GetSubstitution.
void appendSubstitution(QString &out, const QString &replacement, const QString &text,
                        const QRegularExpressionMatch &match, int groups)
{
    const qsizetype n = replacement.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = replacement[i];
        // A $ at the end of the replacement is copied as it stands.
        if (c != u'$' || i + 1 >= n) {
            out += c;
            continue;
        }
        const QChar next = replacement[i + 1];
        if (next == u'$') {
            out += u'$';
            ++i;
        } else if (next == u'&') {
            out += match.captured(0);
            ++i;
        } else if (next == u'`') {
            out += text.left(match.capturedStart(0));
            ++i;
        } else if (next == u'\'') {
            out += text.mid(match.capturedEnd(0));
            ++i;
        } else if (next.isDigit() && next.unicode() < 0x80) {
            const int one = next.unicode() - '0';
            int two = -1;
            if (i + 2 < n && replacement[i + 2].unicode() >= '0' &&
                replacement[i + 2].unicode() <= '9')
                two = one * 10 + (replacement[i + 2].unicode() - '0');
            if (two >= 1 && two <= groups) {
                out += match.captured(two);
                i += 2;
            } else if (one >= 1 && one <= groups) {
                out += match.captured(one);
                i += 1;
            } else {
                // Only the $ is copied here; the digit follows on the next pass.
                out += c;
            }
        } else {
            out += c;
        }
    }
}

} // namespace

QString regReplace(const QString &text, const QString &pattern, const QString &replacement)
{
    const QRegularExpression re(ecmaPatternToPcre(pattern),
                                QRegularExpression::CaseInsensitiveOption);
    if (!re.isValid())
        return {};
    const int groups = re.captureCount();
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // The text between the previous match and this one, unchanged.
        out += QStringView(text).mid(copied, match.capturedStart(0) - copied);
        appendSubstitution(out, replacement, text, match, groups);
        copied = match.capturedEnd(0);
    }
    // The tail after the last match; with no match at all, this is the whole text.
    out += QStringView(text).mid(copied);
    return out;
}

} // namespace marovi
