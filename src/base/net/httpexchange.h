// HTTP exchanges: one request and its reply, reported once through a signal.
//
// HttpClient::start() sends a request and returns its HttpExchange at once;
// the exchange reports its HttpResult through finished() later, from the
// event loop, never from inside start(), and then deletes itself. Nothing
// waits: the event loop runs on while the request is out.
//
// The wait limit (9,999 ms unless the request says otherwise) is counted
// from start(). An exchange ends as soon as its reply has ended, well or not;
// only a server that stays silent makes it wait for the limit. Failures never
// escape: they become an incomplete result, and noticeDue says when the
// slow-network notice must be shown:
//
//   outcome                                 GET                   POST
//   malformed URL, request cannot be made   at once, no notice    at once, no notice
//   complete, 200, body                     body, no notice       body, no notice
//   complete, 200, empty body               "", no notice         "", notice
//   complete, other status                  body, notice          body, notice if empty
//   failed transfer (refused, unknown       "" at once, notice    "" at once, notice
//   host, reset, broken off, too large)
//   no reply by the limit                   "", notice            "", notice
//
// A headersOnly request (the clock's) ends as soon as the reply carries an
// HTTP status, whatever the status, with the headers and no body; at once
// and incomplete when the reply ends without a status; incomplete at the
// limit. It never calls for the notice.
//
// What goes on the wire: the URL text is sent as written (see wireurl.h);
// the POST body is sent unchanged (UTF-8 bytes of the text) with the header
// "Content-Type: application/x-www-form-urlencoded". The reply body is
// decoded by the charset that its Content-Type declares (UTF-8 when none).
// Redirects are followed only to the same or a safer scheme. A reply body
// over 8 MiB, response headers over 64 KiB in all, a refused redirect or a
// reply that breaks off in its body is a failed transfer. Every request goes
// to the network, never to a cache.
//
// The limit ends the exchange whatever the server sends: a server that sends
// header lines without end is cut off at the limit, its connection shut down
// (see floodedsockets.h), so that it costs nothing once the exchange is over.
// (Qt shows no header until all of them are in: headers that never end are
// bounded by the limit, not by their size.)
#pragma once

#include "net/floodedsockets.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtGlobal>

#include <chrono>
#include <map>
#include <type_traits>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;

namespace marovi {

class HttpClient;

// The longest wait for a reply, counted from the start of the exchange.
inline constexpr std::chrono::milliseconds kResponseWaitLimit{9999};

// A reply body longer than this is not held: the transfer counts as failed.
inline constexpr qint64 kMaxReplyBodyBytes = 8 * 1024 * 1024;

// Response headers longer than this in all ("Name: value" CR LF each) are
// not taken: the transfer counts as failed.
inline constexpr qint64 kMaxReplyHeaderBytes = 64 * 1024;

// After an exchange ended without its headers, its server's connections are
// watched for a flood of header lines (see floodedsockets.h): looked at every
// kHeaderFloodWatch, at most kHeaderFloodLooks times, and one that received
// at least kMaxReplyHeaderBytes more since the watch began, with bytes unread
// at every look, is shut down.
inline constexpr std::chrono::milliseconds kHeaderFloodWatch{200};
inline constexpr int kHeaderFloodLooks = 50;

// The value of the "Content-Type" request header of every POST.
inline constexpr char kFormContentType[] = "application/x-www-form-urlencoded";

using HttpHeaderList = QList<QPair<QByteArray, QByteArray>>;

// The slow-network notice: three lines joined by CR LF, no line break after
// the last one.
QString slowNetworkNotice();

struct HttpRequest {
    enum class Method { Get, Post };
    Method method = Method::Get;
    QString url;  // URL text as the program builds it; goes on the wire through wireUrl()
    QString body; // POST body, sent as its UTF-8 bytes with Content-Type kFormContentType
    std::chrono::milliseconds limit = kResponseWaitLimit;
    bool headersOnly = false; // ends as soon as the response headers are in (the clock's request)
    HttpHeaderList headers;   // extra request headers

    static HttpRequest get(const QString &url);
    static HttpRequest post(const QString &url, const QString &body);
};

struct HttpResult {
    bool complete = false; // a whole reply came (headersOnly: its status line and headers) and
                           // the transfer did not fail
    int status = 0;        // HTTP status of a complete reply, else 0
    QString body;       // decoded body of a complete reply (empty otherwise, and for headersOnly)
    QString headerText; // complete replies: every response header as "Name: value\r\n", in the
                        // order received
    bool noticeDue = false; // the slow-network notice must be shown to the user
};

class HttpExchange : public QObject
{
    Q_OBJECT

public:
    ~HttpExchange() override;

    // True once the exchange has reported or has been aborted.
    bool isFinished() const;
    // The reported result; a default result before the report and after abort().
    const HttpResult &result() const;
    // Ends the exchange now without reporting; finished() is never emitted
    // after this. The request in flight is cancelled and the exchange deletes
    // itself later, as after a report.
    void abort();

signals:
    void finished(const marovi::HttpResult &result);

private:
    friend class HttpClient;

    enum class State { Running, Reporting, Finished, Aborted };

    HttpExchange(const HttpRequest &request, HttpClient *client);
    void begin(QNetworkAccessManager *manager, const HttpRequest &request);

    void onMetaDataChanged();
    void onReadyRead();
    void onReplyFinished();
    void onDeadline();
    void takeHeaders();
    void failTransfer();
    void cutOffHeaderFlood();
    bool isShortOfAnnouncedLength() const;
    void finish(HttpResult result);
    void report();
    void releaseReply();

    QPointer<HttpClient> m_client;
    HttpRequest::Method m_method;
    bool m_headersOnly;
    State m_state = State::Running;
    QPointer<QNetworkReply> m_reply;
    QTimer m_deadline;
    QByteArray m_body;
    bool m_replyEnded = false; // the reply has ended, well or not
    bool m_headersIn = false;  // the reply's status and headers have come
    QString m_peerHost;        // where the request is now: its URL or the last redirect's
    int m_peerPort = -1;
    bool m_failed = false; // transport failure, refused redirect, oversized or short body
    HttpResult m_result;
};

// Owns the program's one QNetworkAccessManager (redirects:
// NoLessSafeRedirectPolicy, autoDeleteReplies off). Destroying the client
// aborts its exchanges still in flight: they report nothing.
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

    QNetworkAccessManager *networkManager() const;

private:
    friend class HttpExchange;

    // Samples the connections to the server now, and shuts down those that
    // turn out flooded within the watch.
    void watchForHeaderFlood(const QString &host, int port);
    void lookForHeaderFlood(quint64 id, int looksLeft);

    QNetworkAccessManager *m_manager;
    quint64 m_nextWatch = 0;
    std::map<quint64, QList<SocketSample>> m_watches; // undecided sockets, as first sampled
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

namespace detail {

// The body bytes as text by the charset of the Content-Type header value
// (UTF-8 when none or unknown; the GB2312/GBK family read as GB18030).
QString decodeBody(const QByteArray &body, const QByteArray &contentType);

} // namespace detail

} // namespace marovi

Q_DECLARE_METATYPE(marovi::HttpResult)
