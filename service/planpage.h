// The plan page: the web page that the client shows in its browser.
#pragma once

#include <cstdint>
#include <string>

namespace vendor {

// The live plan for a signed-in account (account as UTF-8 text). The page
// script works the issue out of the service clock (nowMs, milliseconds since
// the epoch, UTC) and keeps the globals tzIss, tzNums and tzPlan and the
// object tavikMain up to date on its own; a new issue starts every
// kIssueSeconds, numbered from 001 at midnight Beijing time.
std::string planPage(const std::string &account, std::int64_t nowMs);

// The page for a visitor without a valid sign-in. It has no page script, so
// none of the plan globals exist. wrongLogin says whether an account and
// password were given but do not match.
std::string signInPage(bool wrongLogin);

constexpr int kIssueSeconds = 300;

} // namespace vendor
