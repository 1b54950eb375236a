/*
 * Finds this process's own connected TCP sockets to a given peer, and shuts down those that keep
 * receiving fast. socketsTo() scans /proc/self/fd and records each matching socket's ports and
 * received byte count. shutDownFlooded() samples the same descriptors again later, checks that
 * each still carries the same connection, and compares the counts.
 */
#include "net/floodedsockets.h"

#include <QHostAddress>

#include <cstdlib>

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace marovi {

namespace {

// The port of an IPv4 or IPv6 socket address; 0 for any other.
int portOf(const sockaddr_storage &address)
{
    // Any other address family gives port 0, which sample() treats as not usable.
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in *>(&address)->sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 *>(&address)->sin6_port);
    return 0;
}

// The sample of a connected TCP socket, with its peer; false for any other
// file.
bool sample(int fd, SocketSample *socket, QHostAddress *peer, int *peerPort)
{
    struct stat info {
    };
    // fstat sorts out files that are not sockets before any socket call is made.
    if (::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode))
        return false;
    int type = 0;
    socklen_t length = sizeof type;
    // Only stream sockets go on; datagram sockets stop here.
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM)
        return false;
    sockaddr_storage remote{};
    length = sizeof remote;
    // A socket with no peer fails getpeername and is skipped.
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&remote), &length) != 0)
        return false;
    sockaddr_storage local{};
    length = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) != 0)
        return false;
    tcp_info tcp{};
    length = sizeof tcp;
    // TCP_INFO fails for stream sockets that are not TCP, such as Unix sockets, which ends the
    // checks there.
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &tcp, &length) != 0)
        return false;
    *peer = QHostAddress(reinterpret_cast<const sockaddr *>(&remote));
    *peerPort = portOf(remote);
    socket->fd = fd;
    socket->localPort = portOf(local);
    socket->peerPort = *peerPort;
    // The connection's total of bytes received so far; the later comparison works on this figure.
    socket->bytesReceived = tcp.tcpi_bytes_received;
    // A peer port of 0 means the peer was not IPv4 or IPv6, so the socket is not reported.
    return *peerPort != 0;
}

} // namespace

QList<SocketSample> socketsTo(const QString &host, int port)
{
    QList<SocketSample> found;
    // A host that does not read as an address gives a null address, and then any peer on the port
    // matches.
    const QHostAddress wanted(host);
    DIR *folder = ::opendir("/proc/self/fd");
    if (!folder)
        return found;
    // The descriptor of the folder being listed shows up in its own listing and is skipped.
    const int own = ::dirfd(folder);
    while (const dirent *entry = ::readdir(folder)) {
        char *end = nullptr;
        const long number = std::strtol(entry->d_name, &end, 10);
        // Entries such as "." and ".." fail the number parse and are skipped.
        if (end == entry->d_name || *end != '\0' || number == own)
            continue;
        SocketSample socket;
        QHostAddress peer;
        int peerPort = 0;
        if (!sample(int(number), &socket, &peer, &peerPort) || peerPort != port)
            continue;
        if (!wanted.isNull() && !peer.isEqual(wanted, QHostAddress::TolerantConversion))
            continue;
        found.append(socket);
    }
    ::closedir(folder);
    return found;
}

QList<SocketSample> shutDownFlooded(const QList<SocketSample> &watched, quint64 growth)
{
    QList<SocketSample> undecided;
    for (const SocketSample &earlier : watched) {
        SocketSample now;
        QHostAddress peer;
        int peerPort = 0;
        // The same descriptor may have been closed and given to another
        // connection meanwhile: the ports tell.
        if (!sample(earlier.fd, &now, &peer, &peerPort) || now.localPort != earlier.localPort ||
            now.peerPort != earlier.peerPort)
            continue;
        int waiting = 0;
        // A socket with nothing waiting to be read is neither shut down nor kept for the next
        // round.
        if (::ioctl(earlier.fd, FIONREAD, &waiting) != 0 || waiting <= 0)
            continue;
        // Example: growth 1000 and an earlier count of 5000: a count of 5999 keeps the socket
        // undecided, while 6000 or more shuts it down both ways.
        if (now.bytesReceived < earlier.bytesReceived + growth)
            undecided.append(earlier);
        else
            ::shutdown(earlier.fd, SHUT_RDWR);
    }
    // Only still-matching sockets with data waiting and less growth than asked come back, carrying
    // their earlier counts.
    return undecided;
}

} // namespace marovi
