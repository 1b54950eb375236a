// A scripted HTTP test server: cpp-httplib on a background thread, listening
// on 127.0.0.1 on a free port, over plain HTTP or HTTPS (a built-in
// self-signed certificate for 127.0.0.1 and localhost).
//
// Each request gets the response scripted for its path (the request
// target's part before "?", exactly as sent, still percent-encoded), or the
// default response. A response sets the status, headers, body, a delay before
// anything is sent, a body that trickles in pieces and a connection dropped
// in the middle of the body. The server records every request it receives.
//
//     ScriptedHttpServer server;
//     server.setResponse("/info", ScriptedResponse::text("{\"a\":1}"));
//     const QString url = server.url("/info?x=1");
//     ... server.requests().last().method == "GET" ...
//
// Every connection carries one request and is closed after the response
// ("Connection: close"). cpp-httplib answers 400 by itself to a request
// target with a second "?".
//
// The object may be used from the test's thread while the server runs; all
// members are thread-safe. Destroying it stops the server at once, cutting
// short any delay or trickle under way.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

namespace marovi::test {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct ScriptedResponse {
    int status = 200;
    HttpHeaders headers; // sent as given; Content-Length (or chunked) is added
    QByteArray body;
    int delayMs = 0;               // pause before anything of the response is sent
    int trickleBytes = 0;          // > 0: the body goes out in pieces of this size...
    int trickleIntervalMs = 0;     // ...with this pause before each piece but the first
    qsizetype dropAfterBytes = -1; // >= 0: Content-Length announces the whole
                                   // body, this many bytes are sent, then the
                                   // connection is closed
    bool chunked = false;          // chunked transfer encoding instead of Content-Length
                                   // (with dropAfterBytes: no last chunk)

    // A body with its Content-Type.
    static ScriptedResponse text(const QByteArray &body, int status = 200,
                                 const QByteArray &contentType = "text/plain; charset=utf-8");
    // A redirect to location with the given 3xx status.
    static ScriptedResponse redirect(const QByteArray &location, int status = 302);
    // No answer for delayMs (a server that does not reply in time).
    static ScriptedResponse silence(int delayMs);

    ScriptedResponse &withHeader(const QByteArray &name, const QByteArray &value);
};

struct RecordedRequest {
    QByteArray method;
    QByteArray target;   // the request target exactly as on the request line
    QByteArray path;     // target up to "?", still encoded
    QByteArray query;    // target after "?", still encoded (empty when none)
    HttpHeaders headers; // as received, names as sent
    QByteArray body;

    // The value of the first header of that name (case-insensitive), or a
    // null QByteArray.
    QByteArray header(const QByteArray &name) const;
    // The target with every %XX decoded to its byte ("+" stays "+").
    QByteArray decodedTarget() const;
};

class ScriptedHttpServer
{
public:
    enum class Scheme { Http, Https };

    explicit ScriptedHttpServer(Scheme scheme = Scheme::Http);
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer &) = delete;
    ScriptedHttpServer &operator=(const ScriptedHttpServer &) = delete;

    bool isListening() const;
    quint16 port() const;
    // "http://127.0.0.1:PORT" (or https), without a trailing slash.
    QString baseUrl() const;
    // baseUrl() + pathAndQuery, which should begin with "/".
    QString url(const QString &pathAndQuery) const;

    // An address on 127.0.0.1 where nothing listens any more.
    static QString closedUrl(const QString &pathAndQuery);

    // While refusing, nothing listens on the server's port: connections are
    // refused. Back from refusing, it listens on the same port again.
    void setRefusing(bool refusing);

    // The response for requests whose path (as sent) is path.
    void setResponse(const QByteArray &path, const ScriptedResponse &response);
    // The response for every other path; at first 404 with the body
    // "no scripted response".
    void setDefaultResponse(const ScriptedResponse &response);
    // Forgets the scripted responses and the recorded requests.
    void reset();

    QList<RecordedRequest> requests() const;
    int requestCount() const;
    // Waits (blocking, without dispatching events) until at least count
    // requests have arrived or timeoutMs has passed; true when they have.
    bool waitForRequests(int count, int timeoutMs) const;

    // The server's certificate (PEM), and a call that makes Qt's default SSL
    // configuration trust it, for HTTPS tests through QNetworkAccessManager.
    static QByteArray certificatePem();
    static void trustCertificateInQt();

private:
    void listenOn(int port);
    void stopListening();

    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace marovi::test
