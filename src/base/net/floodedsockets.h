// Ending a connection that Qt's HTTP thread cannot leave by itself.
//
// Qt reads the status line and header lines of a response one byte at a
// time, in a loop that returns to its thread's event loop only once no byte
// is waiting. A server that sends header lines faster than that, without
// end, keeps the loop running for as long as it sends: an abort, which is an
// event for that thread, never arrives, the thread serves no other
// connection, and the header bytes pile up in memory. Shutting the socket
// down from outside ends the loop: the next read finds the connection
// closed, and the thread carries on with its events.
//
// Such a socket is told from the others to the same server by what it does
// over a short while: it keeps receiving, and what it received is not read.
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace marovi {

// One connected TCP socket of this process, at one moment.
struct SocketSample {
    int fd = -1;
    int localPort = 0;
    int peerPort = 0;
    quint64 bytesReceived = 0; // over the socket's life so far
};

// The TCP sockets of this process connected to `port` on `host`. `host` is
// matched when it is an IP address; a host name matches any address.
QList<SocketSample> socketsTo(const QString &host, int port);

// Looks again at the sockets of `watched`, sampled when a watch began. Shuts
// down (both ways) those that are still the same connection, hold bytes that
// nobody has read, and have received at least `growth` more bytes since the
// sample. Returns those that are still the same connection with unread bytes
// but have not grown that much yet, to be looked at again: a reader that
// drains its socket drops out at the first look that finds it empty. With a
// growth of 0, every socket of `watched` that holds unread bytes goes.
QList<SocketSample> shutDownFlooded(const QList<SocketSample> &watched, quint64 growth);

} // namespace marovi
