// How a request URL text of the program goes on the wire.
//
// Callers build URL texts by concatenation, values unchanged. The server
// must decode from the request exactly that text, read in code page 936:
// - characters that may stand in a URL travel as they are ("&", "=", the
//   first "?", "/", "(", ")", "+", "%" followed by two hexadecimal digits,
//   ...);
// - a "?" after the first, inside the query, travels as %3F, which every
//   server reads the same, while some refuse a second "?" as it is;
// - characters that cannot are percent-encoded: controls, blanks, "#", the
//   double quote, "<", ">", "\", "^", "`", "{", "|", "}", a "%" that is not
//   followed by two hexadecimal digits (as %25), and every non-ASCII
//   character as its code page 936 bytes ("?" for a character that code
//   page 936 lacks). Non-ASCII characters of the host name are left to QUrl
//   (internationalised domain names).
// - the path is kept as written, a leading "//" included.
// The text must be an absolute http or https URL with a host; any other text
// is malformed.
#pragma once

#include <QString>
#include <QUrl>

namespace marovi {

// The QUrl to hand to the network stack or the browser for the URL text, or
// an invalid QUrl when the text is malformed.
QUrl wireUrl(const QString &text);

} // namespace marovi
