// Text helpers: urlEncode and regReplace.
#pragma once

#include <QByteArray>
#include <QString>

namespace marovi {

// The text's bytes in code page 936: letters and digits as they are, a space
// as "+", every other byte as "%" and two upper-case hexadecimal digits.
// A character that code page 936 lacks becomes "?" (%3F), as the system's
// own conversion writes it.
QString urlEncode(const QString &text);

// Replaces every match of pattern in text by replacement, case-insensitive,
// multi-line mode off, with the ECMAScript-style syntax of the platform
// regular-expression engine: \d is 0-9 only; \s is space, tab, LF, CR, FF and VT only; \w is
// [A-Za-z0-9_]; \v is VT; \uXXXX is a UTF-16 unit; $ matches at the end of
// the text only. In the replacement, $$, $&, $`, $' and $1..$99 have their
// ECMAScript meaning. An invalid pattern gives empty text.
QString regReplace(const QString &text, const QString &pattern, const QString &replacement);

} // namespace marovi
