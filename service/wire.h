// Small pieces of the HTTP wire format that the vendor service needs and
// cpp-httplib does not give in the form we want.
#pragma once

#include <QString>

#include <map>
#include <optional>
#include <string>

namespace vendor {

// The standard Date header value for this moment, e.g.
// "Sun, 06 Dec 2026 07:51:46 GMT": English names whatever the process locale.
std::string httpDateNow();

// Decodes %XX escapes into raw bytes. A "+" stays a "+": the client puts
// account and password into its URLs without form encoding, so a "+" there
// is a real plus sign. A "%" not followed by two hex digits is kept as is.
std::string percentDecode(const std::string &text);

// Splits "a=1&b=2" (one leading "?" ignored) into decoded bytes per key.
// The first occurrence of a key wins; a key without "=" has an empty value.
using Query = std::map<std::string, std::string>;
Query parseQuery(const std::string &text);

// The query part of a request target ("/path?query" -> "query").
std::string queryOf(const std::string &target);

// Query values of the client arrive as code page 936 (GBK) bytes. Gives the
// text, or nothing when the bytes are not clean GBK text: broken sequences,
// control characters or code points that only exist as vendor extensions
// (private use area) are refused.
std::optional<QString> decodeGbk(const std::string &bytes);

// Text safe to place into HTML element content and attribute values.
std::string htmlEscape(const std::string &utf8);

} // namespace vendor
