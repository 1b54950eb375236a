// HTTP exchanges: one request and its reply, reported once through a signal.
//
// HttpClient::start() sends a request and returns its HttpExchange at once;
// the exchange reports its HttpResult through finished() later, from the
// event loop, never from inside start(), and then deletes itself. Nothing
// waits: the event loop runs on while the request is out (see curlmulti.h).
//
// The time limit (9,999 ms unless the request says otherwise) is the
// transfer's own, counted from start(). An exchange ends as soon as its reply
// has ended, well or not; only a server that stays silent, or sends too
// slowly, makes it wait for the limit. Failures never escape: they become the
// outcome of the result, and the result holds facts only (outcome, status,
// body, headers); what the user is told of them is the caller's decision.
//
//   what happens                                  outcome    status  body     when
//   malformed URL, request cannot be made         NotSent    0       ""       at once
//   whole reply, any status                       Complete   status  body     at its end
//   refused, unknown host, reset, closed before   Failed     0       ""       at once
//   the reply, broken off in the body, headers
//   over 64 KiB, body over 8 MiB, refused
//   redirect
//   no whole reply by the limit (limit <= 0:      TimedOut   0       ""       at the limit
//   nothing is sent)
//
// A headersOnly request (the clock's) ends as soon as the final response's
// headers are in, whatever the status: Complete with the status and the
// headers and no body; the body is never read. Otherwise as above.
//
// What goes on the wire: HTTP/1.1, one request on a connection of its own,
// closed after the reply; each request is sent once, never again by the
// library (no retry, no connection reuse). The request line carries the URL
// text as written (see wireurl.h), the path exactly as given ("//" and "."
// segments included). The request headers are Host, User-Agent (kUserAgent),
// the request's own headers in their order, then "Connection: close" unless
// the request sets Connection itself; a POST adds Content-Type
// (kFormContentType) and Content-Length, its body being the UTF-8 bytes of
// the text, unchanged. Nothing else: no Accept, Accept-Encoding,
// Accept-Language, Expect or cookie of the library's own. Proxies come from
// the environment as libcurl reads it (http_proxy, https_proxy, all_proxy and
// their upper-case forms but HTTP_PROXY, no_proxy/NO_PROXY).
//
// The reply: response headers over kMaxReplyHeaderBytes (status line and
// header lines as received, each response of a redirect counted on its own)
// and a body over kMaxReplyBodyBytes are counted as the bytes arrive, and the
// transfer is cut off the moment a bound is passed. A body the server sends
// compressed although none was asked for is decoded (and counted decoded).
// The body is decoded by the charset that its Content-Type declares (UTF-8
// when none). Redirects are followed only to the same or a safer scheme.
#pragma once

#include "net/curlmulti.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <type_traits>
#include <utility>

namespace marovi {

class HttpClient;

// The longest wait for a reply, counted from the start of the exchange.
inline constexpr std::chrono::milliseconds kResponseWaitLimit{9999};

// A reply body longer than this is not held: the transfer counts as failed.
inline constexpr qint64 kMaxReplyBodyBytes = 8 * 1024 * 1024;

// Response headers longer than this in all (status line and header lines,
// CR LF included) are not taken: the transfer counts as failed.
inline constexpr qint64 kMaxReplyHeaderBytes = 64 * 1024;

// The value of the "Content-Type" request header of every POST.
inline constexpr char kFormContentType[] = "application/x-www-form-urlencoded";

// The "User-Agent" request header of every request: the program and its
// version.
QByteArray userAgent();

using HttpHeaderList = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest {
    enum class Method { Get, Post };
    Method method = Method::Get;
    QString url;  // URL text as the program builds it; goes on the wire through wireUrl()
    QString body; // POST body, sent as its UTF-8 bytes with Content-Type kFormContentType
    std::chrono::milliseconds limit = kResponseWaitLimit;
    bool headersOnly = false; // ends as soon as the response headers are in (the clock's request)
    HttpHeaderList headers;   // extra request headers, sent in this order

    static HttpRequest get(const QString &url);
    static HttpRequest post(const QString &url, const QString &body);
};

// How an exchange ended (see the table above).
enum class HttpOutcome {
    NotSent,  // the request could not be made: nothing went out
    Complete, // a whole reply came (headersOnly: its status line and headers)
    Failed,   // the transfer failed before the reply was whole
    TimedOut, // no whole reply by the limit
};

struct HttpResult {
    HttpOutcome outcome = HttpOutcome::NotSent;
    int status = 0;     // HTTP status of a complete reply, else 0
    QString body;       // decoded body of a complete reply (empty otherwise, and for headersOnly)
    QString headerText; // complete replies: every response header as "Name: value\r\n", in the
                        // order received

    bool complete() const { return outcome == HttpOutcome::Complete; }
};

class HttpExchange : public QObject, private CurlTransfer
{
    Q_OBJECT

public:
    ~HttpExchange() override;

    // True once the exchange has reported or has been aborted.
    bool isFinished() const;
    // The reported result; a default result before the report and after abort().
    const HttpResult &result() const;
    // Ends the exchange now without reporting; finished() is never emitted
    // after this. The transfer in flight is stopped and its connection
    // closed, and the exchange deletes itself later, as after a report.
    void abort();

signals:
    void finished(const marovi::HttpResult &result);

private:
    friend class HttpClient;

    enum class State { Running, Reporting, Finished, Aborted };
    // Why a callback of this exchange cut the transfer off: the headers
    // that a headersOnly request waits for are in, or the reply is refused
    // (over a bound, or a redirect to a weaker scheme).
    enum class CutOff { None, HeadersIn, Refused };

    HttpExchange(const HttpRequest &request, HttpClient *client);
    void begin(const HttpRequest &request);
    bool setUp(const HttpRequest &request);

    static size_t onHeader(char *data, size_t size, size_t count, void *self);
    static size_t onBody(char *data, size_t size, size_t count, void *self);
    size_t takeHeaderLine(const char *data, size_t length);
    size_t takeBody(const char *data, size_t length);
    void transferDone(CURLcode code) override;
    QByteArray headerValue(const QByteArray &name) const;
    QString headerText() const;
    int responseCode() const;

    void finish(HttpResult result);
    void report();
    void releaseTransfer();

    QPointer<HttpClient> m_client;
    bool m_headersOnly;
    State m_state = State::Running;
    CURL *m_easy = nullptr;                 // the transfer, while it runs
    curl_slist *m_requestHeaders = nullptr; // its request headers
    QByteArray m_postBody;
    qint64 m_headerBytes = 0;        // of the response being received
    QList<QByteArray> m_headerLines; // its header lines, without CR LF
    QByteArray m_body;
    CutOff m_cutOff = CutOff::None;
    HttpResult m_result;
};

// Runs the program's exchanges on one libcurl multi handle, on the thread's
// event loop. Destroying the client aborts its exchanges still in flight:
// they report nothing.
class HttpClient : public QObject
{
    Q_OBJECT

public:
    explicit HttpClient(QObject *parent = nullptr);
    ~HttpClient() override;

    // Starts one exchange. It reports exactly once through finished(), never
    // from inside start(), and deletes itself (deleteLater) after reporting.
    // It is a child of the client.
    HttpExchange *start(const HttpRequest &request);

    // start() with finished connected to onDone(const HttpResult &) in
    // `context` (a functor, or a member function of context's class);
    // nothing is called once context is gone.
    template <typename Functor>
    HttpExchange *send(const HttpRequest &request, const QObject *context, Functor &&onDone);

    // Certificate authorities (PEM) that HTTPS exchanges started from now on
    // trust besides the system's. Only tests call it, so that HTTPS is tested
    // against a server of their own with the certificate checks on.
    void setExtraAuthorities(const QByteArray &pem);

private:
    friend class HttpExchange;

    CurlMulti *m_multi;
    QByteArray m_extraAuthorities;
};

template <typename Functor>
HttpExchange *HttpClient::send(const HttpRequest &request, const QObject *context, Functor &&onDone)
{
    HttpExchange *exchange = start(request);
    if constexpr (std::is_member_function_pointer_v<std::decay_t<Functor>>) {
        using Receiver = typename QtPrivate::FunctionPointer<std::decay_t<Functor>>::Object;
        QObject::connect(exchange, &HttpExchange::finished, static_cast<const Receiver *>(context),
                         onDone);
    } else {
        QObject::connect(exchange, &HttpExchange::finished, context, std::forward<Functor>(onDone));
    }
    return exchange;
}

} // namespace marovi

Q_DECLARE_METATYPE(marovi::HttpResult)
