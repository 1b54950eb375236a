// The computer's identity as the service knows it: the hardware address of
// its first network adapter with an IP address, and the digest of that text.
#pragma once

#include <QString>

namespace marovi {

// The machine identifier; the empty text when no adapter qualifies.
QString get_machine_identifier();

namespace Md5_Calc {
// MD5 of the text's code page 936 bytes: 32 upper-case hexadecimal digits.
QString md5_hex(const QString &text);
} // namespace Md5_Calc

} // namespace marovi
