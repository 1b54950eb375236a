// A byte-level HTTP test server, for what a well-behaved server never does:
// on 127.0.0.1, a free port, a thread per connection.
//
// Each connection's request (head, and the body its Content-Length
// announces) is read whole and recorded byte for byte; then the reply
// scripted for its path (the request target up to "?") goes out exactly as
// given, and after it the connection is closed, held open, or flooded with
// header lines without end:
//
//     RawHttpServer server;
//     server.setReply("/gone", {});                            // closed before any reply
//     server.setReply("/flood", {"HTTP/1.1 200 OK\r\n", RawReply::Then::Flood});
//     ... server.requests().constFirst() == "GET /gone HTTP/1.1\r\nHost: ..." ...
//
// Destroying the server ends every connection at once.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace marovi::test {

struct RawReply {
    enum class Then {
        Close, // close the connection after the bytes
        Hold,  // keep it open, sending nothing more, until the client closes it
        Flood, // send header lines without end, as fast as the client takes them
    };
    QByteArray bytes; // sent as they are once the request is in
    Then then = Then::Close;
    int pieces = 1;  // the bytes go out in this many pieces...
    int pauseMs = 0; // ...with this pause before each piece but the first
};

class RawHttpServer
{
public:
    RawHttpServer();
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer &) = delete;
    RawHttpServer &operator=(const RawHttpServer &) = delete;

    bool isListening() const;
    // "http://127.0.0.1:PORT" + pathAndQuery.
    QString url(const QString &pathAndQuery) const;

    // The reply for requests to path; any other path gets the connection
    // closed without a reply.
    void setReply(const QByteArray &path, const RawReply &reply);

    // Every request received, as its bytes, in order of arrival.
    QList<QByteArray> requests() const;
    int connections() const;     // accepted so far
    int openConnections() const; // not yet closed
    // Bytes of header lines sent by floods so far.
    qint64 floodedBytes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace marovi::test
