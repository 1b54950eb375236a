// HTTP requests of the kestro_tools module.
//
// getWebContent and postWebContent send one request each and wait for its
// reply for at most the response wait limit (9,999 ms, measured with a
// monotonic clock from the start mark), dispatching pending events through a
// local event loop meanwhile, so a tick or a click may run nested inside the
// wait and may start a request of its own. The wait ends early only on a
// complete reply with status 200. Failures never escape: they become empty
// text and, where the rules below say so, the slow-network notice handed to
// the notice sink:
//
//   outcome                                 getWebContent         postWebContent
//   malformed URL, request cannot be made   "" at once, no notice "" at once, no notice
//   complete, 200, body                     body, no notice       body, no notice
//   complete, 200, empty body               "", no notice         "", notice
//   complete, other status                  body at the limit,    body at the limit,
//                                           notice                notice if body empty
//   no complete reply by the limit          "", notice            "", notice
//
// What goes on the wire: the URL text is sent as written (see wireurl.h);
// the POST body is sent unchanged (UTF-8 bytes of the text) with the header
// "Content-Type: application/x-www-form-urlencoded". The reply body is
// decoded by the charset that its Content-Type declares (UTF-8 when none).
// Redirects are followed only to the same or a safer scheme. A reply body
// over 8 MiB, a refused redirect or a reply that breaks off in its body is a
// failed transfer.
#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <functional>

class QNetworkAccessManager;

namespace marovi::kestro_tools {

// The longest wait for a reply, counted from the start mark.
inline constexpr std::chrono::milliseconds kResponseWaitLimit{9999};

// A reply body longer than this is not held: the transfer counts as failed.
inline constexpr qint64 kMaxReplyBodyBytes = 8 * 1024 * 1024;

// The value of the "Content-Type" request header of every POST.
inline constexpr char kFormContentType[] = "application/x-www-form-urlencoded";

// The slow-network notice: three lines joined by CR LF, no line break after
// the last one.
QString slowNetworkNotice();

// GET of url; the reply body as text, or empty text.
QString getWebContent(const QString &url);

// POST of body to url with the form content type; the reply body as text,
// or empty text.
QString postWebContent(const QString &url, const QString &body);

// The program's one QNetworkAccessManager, which these requests use too:
// created on first use, owned by the application object. Null without an
// application object or off the application's thread.
QNetworkAccessManager *networkManager();

// Hands text to the main window's notice operation through the notice sink;
// does nothing without a sink; any failure inside is ignored.
void relayMsgTips(const QString &text);

// Installs the sink that relayMsgTips calls (the main window installs one
// that calls its msgTips). An empty sink drops notices quietly.
void setNoticeSink(std::function<void(const QString &)> sink);

// The limit that getWebContent and postWebContent wait: kResponseWaitLimit
// unless a test has set another with setResponseWaitLimit.
std::chrono::milliseconds responseWaitLimit();

// For tests: makes the two operations wait `limit` instead of 9,999 ms.
// resetResponseWaitLimit puts kResponseWaitLimit back.
void setResponseWaitLimit(std::chrono::milliseconds limit);
void resetResponseWaitLimit();

// For tests: sets the response wait limit for the lifetime of the guard.
class ScopedResponseWaitLimit
{
public:
    explicit ScopedResponseWaitLimit(std::chrono::milliseconds limit)
        : previous_(responseWaitLimit())
    {
        setResponseWaitLimit(limit);
    }
    ~ScopedResponseWaitLimit() { setResponseWaitLimit(previous_); }
    ScopedResponseWaitLimit(const ScopedResponseWaitLimit &) = delete;
    ScopedResponseWaitLimit &operator=(const ScopedResponseWaitLimit &) = delete;

private:
    std::chrono::milliseconds previous_;
};

namespace detail {

enum class Method { Get, Post };

// The one request routine behind getWebContent (Method::Get, body unused)
// and postWebContent, with the wait limit as a parameter.
QString webContent(Method method, const QString &url, const QString &body,
                   std::chrono::milliseconds limit);

// The body bytes as text by the charset of the Content-Type header value
// (UTF-8 when none or unknown; the GB2312/GBK family read as GB18030).
QString decodeBody(const QByteArray &body, const QByteArray &contentType);

} // namespace detail

} // namespace marovi::kestro_tools
