#include "app/sessionbus.h"

#include <QByteArrayList>
#include <QElapsedTimer>
#include <QUrl>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace marovi {

namespace {

constexpr char kAddressVariable[] = "DBUS_SESSION_BUS_ADDRESS";
// A transport libdbus does not know: a connection to it fails at once.
constexpr char kNoBus[] = "disabled:";

// The socket of a "unix:" address: its path, or its name in the abstract
// namespace (starting with a NUL byte); empty for any other address.
QByteArray unixSocketOf(const QByteArray &address)
{
    if (!address.startsWith("unix:"))
        return {};
    const QByteArrayList keys = address.mid(5).split(',');
    for (const QByteArray &key : keys) {
        const qsizetype equals = key.indexOf('=');
        const QByteArray name = key.left(equals);
        const QByteArray value = QByteArray::fromPercentEncoding(key.mid(equals + 1));
        if (name == "path")
            return value;
        if (name == "abstract")
            return QByteArray(1, '\0') + value;
    }
    return {};
}

class Socket
{
public:
    Socket() : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {}
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Waits for `events` on fd until the deadline; false at the deadline or on
// an error.
bool waitFor(int fd, short events, const QElapsedTimer &since, std::chrono::milliseconds limit)
{
    for (;;) {
        const qint64 left = limit.count() - since.elapsed();
        if (left <= 0)
            return false;
        pollfd watched{fd, events, 0};
        const int ready = ::poll(&watched, 1, int(left));
        if (ready > 0)
            return (watched.revents & events) != 0;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// Whether a bus daemon listens at the socket and answers the first line of
// its handshake within the limit. Any answer will do: the point is that it
// answers at all.
bool answers(const QByteArray &socketName, std::chrono::milliseconds limit)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketName.isEmpty() || size_t(socketName.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, socketName.constData(), size_t(socketName.size()));
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + socketName.size() +
                                       (socketName.startsWith('\0') ? 0 : 1));
    QElapsedTimer since;
    since.start();
    Socket socket;
    if (socket.fd() < 0)
        return false;
    if (::connect(socket.fd(), reinterpret_cast<sockaddr *>(&address), length) != 0) {
        if (errno != EINPROGRESS && errno != EAGAIN)
            return false;
        if (!waitFor(socket.fd(), POLLOUT, since, limit))
            return false;
    }
    // The credentials byte and the first line of the authentication.
    const QByteArray hello = QByteArray(1, '\0') + "AUTH EXTERNAL " +
                             QByteArray::number(uint(::getuid())).toHex() + "\r\n";
    if (::send(socket.fd(), hello.constData(), size_t(hello.size()), MSG_NOSIGNAL) !=
        ssize_t(hello.size()))
        return false;
    if (!waitFor(socket.fd(), POLLIN, since, limit))
        return false;
    char reply[64];
    return ::recv(socket.fd(), reply, sizeof reply, 0) > 0;
}

// The user's own bus socket, when the runtime folder has one.
QByteArray userBusAddress()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.startsWith('/'))
        return {};
    const QByteArray path = runtime + "/bus";
    struct stat info {
    };
    if (::lstat(path.constData(), &info) != 0 || !S_ISSOCK(info.st_mode) ||
        info.st_uid != ::getuid())
        return {};
    return "unix:path=" + QUrl::toPercentEncoding(QString::fromLocal8Bit(path), "/");
}

} // namespace

SessionBusChoice chooseSessionBus(std::chrono::milliseconds limit)
{
    SessionBusChoice choice;
    if (qEnvironmentVariableIsSet(kAddressVariable))
        choice.startAddress = qgetenv(kAddressVariable);
    QByteArray address = choice.startAddress.value_or(QByteArray());
    if (address.isEmpty()) {
        address = userBusAddress();
        if (address.isEmpty()) {
            choice.withoutBus = QStringLiteral("no session bus address is set");
            qputenv(kAddressVariable, kNoBus);
            return choice;
        }
    }
    // The first address of a list is the one libdbus tries first.
    const QByteArray first = address.split(';').constFirst();
    const QByteArray socketName = unixSocketOf(first);
    if (!socketName.isEmpty() && !answers(socketName, limit)) {
        choice.withoutBus = QStringLiteral("the session bus at %1 does not answer")
                                .arg(QString::fromLocal8Bit(first));
        qputenv(kAddressVariable, kNoBus);
        return choice;
    }
    qputenv(kAddressVariable, address);
    return choice;
}

} // namespace marovi
