#include "support/rawhttpserver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace marovi::test {

struct RawHttpServer::Impl {
    int listener = -1;
    int port = 0;
    std::thread acceptor;
    std::vector<std::thread> workers;

    mutable std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;
    std::map<QByteArray, RawReply> replies;
    QList<QByteArray> requests;
    std::vector<int> open; // connection sockets not yet closed
    int connections = 0;
    std::atomic<qint64> floodedBytes{0};

    bool isStopping()
    {
        std::lock_guard lock(mutex);
        return stopping;
    }

    // Waits ms unless the server stops first; false when it stops.
    bool pause(int ms)
    {
        std::unique_lock lock(mutex);
        return !stopped.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
    }

    void acceptLoop()
    {
        for (;;) {
            const int connection = ::accept(listener, nullptr, nullptr);
            std::lock_guard lock(mutex);
            if (stopping) {
                if (connection >= 0)
                    ::close(connection);
                return;
            }
            if (connection < 0)
                continue;
            ++connections;
            open.push_back(connection);
            workers.emplace_back([this, connection] { serve(connection); });
        }
    }

    // The request's bytes: the head up to its blank line, and the body that
    // Content-Length announces. Empty when the client goes first.
    static QByteArray readRequest(int connection)
    {
        QByteArray bytes;
        qsizetype headEnd = -1;
        qsizetype total = -1;
        char buffer[16384];
        while (total < 0 || bytes.size() < total) {
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0)
                return {};
            bytes.append(buffer, qsizetype(got));
            if (headEnd < 0 && (headEnd = bytes.indexOf("\r\n\r\n")) >= 0) {
                qsizetype length = 0;
                for (const QByteArray &line : bytes.left(headEnd).split('\n')) {
                    const QByteArray trimmed = line.trimmed();
                    if (trimmed.toLower().startsWith("content-length:"))
                        length = trimmed.mid(15).trimmed().toLongLong();
                }
                total = headEnd + 4 + length;
            }
        }
        return bytes;
    }

    // Sends every byte; what went out is added to `counted` as it goes,
    // when given, so that a client that closes in the middle still finds
    // its bytes counted.
    bool sendAll(int connection, const char *data, qsizetype size,
                 std::atomic<qint64> *counted = nullptr)
    {
        while (size > 0) {
            const ssize_t sent = ::send(connection, data, size_t(size), MSG_NOSIGNAL);
            if (sent <= 0 || isStopping())
                return false;
            if (counted)
                *counted += sent;
            data += sent;
            size -= sent;
        }
        return true;
    }

    void serve(int connection)
    {
        const QByteArray request = readRequest(connection);
        RawReply reply;
        bool known = false;
        if (!request.isEmpty()) {
            const qsizetype lineEnd = request.indexOf("\r\n");
            const QList<QByteArray> parts = request.left(lineEnd).split(' ');
            QByteArray path = parts.value(1);
            if (path.contains('?'))
                path = path.left(path.indexOf('?'));
            std::lock_guard lock(mutex);
            requests.append(request);
            const auto found = replies.find(path);
            known = found != replies.end();
            if (known)
                reply = found->second;
        }
        bool sending = known;
        const int pieces = qMax(1, reply.pieces);
        const qsizetype step = (reply.bytes.size() + pieces - 1) / pieces;
        for (qsizetype offset = 0; sending && offset < reply.bytes.size(); offset += step) {
            if (offset > 0 && reply.pauseMs > 0)
                sending = pause(reply.pauseMs);
            sending = sending && sendAll(connection, reply.bytes.constData() + offset,
                                         qMin(step, reply.bytes.size() - offset));
        }
        if (sending && reply.then == RawReply::Then::Flood) {
            QByteArray lines;
            while (lines.size() < 65536)
                lines += "X-Flood: 0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijkl\r\n";
            while (sendAll(connection, lines.constData(), lines.size(), &floodedBytes)) {
            }
        } else if (sending && reply.then == RawReply::Then::Hold) {
            // Until the client closes its end (or sends more), or the
            // server stops.
            pollfd watch{connection, POLLIN, 0};
            while (!isStopping() && ::poll(&watch, 1, 50) == 0) {
            }
        }
        std::lock_guard lock(mutex);
        ::close(connection);
        open.erase(std::remove(open.begin(), open.end(), connection), open.end());
    }
};

RawHttpServer::RawHttpServer() : d(std::make_unique<Impl>())
{
    std::signal(SIGPIPE, SIG_IGN);
    d->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (d->listener < 0 || ::bind(d->listener, reinterpret_cast<sockaddr *>(&address), length) ||
        ::listen(d->listener, 64) ||
        ::getsockname(d->listener, reinterpret_cast<sockaddr *>(&address), &length))
        return;
    d->port = ntohs(address.sin_port);
    d->acceptor = std::thread([impl = d.get()] { impl->acceptLoop(); });
}

RawHttpServer::~RawHttpServer()
{
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
        // Wakes every worker blocked on its connection.
        for (const int connection : d->open)
            ::shutdown(connection, SHUT_RDWR);
    }
    d->stopped.notify_all();
    if (d->listener >= 0)
        ::shutdown(d->listener, SHUT_RDWR); // wakes the accept loop
    if (d->acceptor.joinable())
        d->acceptor.join();
    for (std::thread &worker : d->workers)
        worker.join();
    if (d->listener >= 0)
        ::close(d->listener);
}

bool RawHttpServer::isListening() const
{
    return d->port > 0;
}

QString RawHttpServer::url(const QString &pathAndQuery) const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port) + pathAndQuery;
}

void RawHttpServer::setReply(const QByteArray &path, const RawReply &reply)
{
    std::lock_guard lock(d->mutex);
    d->replies[path] = reply;
}

QList<QByteArray> RawHttpServer::requests() const
{
    std::lock_guard lock(d->mutex);
    return d->requests;
}

int RawHttpServer::connections() const
{
    std::lock_guard lock(d->mutex);
    return d->connections;
}

int RawHttpServer::openConnections() const
{
    std::lock_guard lock(d->mutex);
    return int(d->open.size());
}

qint64 RawHttpServer::floodedBytes() const
{
    return d->floodedBytes;
}

} // namespace marovi::test
