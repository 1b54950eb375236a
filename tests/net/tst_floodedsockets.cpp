// The look at a watched connection that tells a flood of unread bytes from a
// connection whose reader keeps up, over real sockets of this process.

#include "net/floodedsockets.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace marovi;

namespace {

// A connection to a local server: the client end is a plain descriptor that
// nothing reads unless the test does, the server end a Qt socket.
class Connection
{
public:
    Connection()
    {
        m_server.listen(QHostAddress::LocalHost);
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_server.serverPort());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
            m_server.waitForNewConnection(2000))
            m_peer.reset(m_server.nextPendingConnection());
    }
    ~Connection()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool isConnected() const { return m_peer != nullptr; }
    int port() const { return m_server.serverPort(); }

    // Sends n bytes from the server and waits until they have all arrived.
    bool send(int n)
    {
        m_peer->write(QByteArray(n, 'x'));
        while (m_peer->bytesToWrite() > 0)
            if (!m_peer->waitForBytesWritten(2000))
                return false;
        return QTest::qWaitFor([&] { return unread() >= n; }, 2000);
    }
    int unread() const
    {
        int n = 0;
        return ::ioctl(m_fd, FIONREAD, &n) == 0 ? n : -1;
    }
    void drain()
    {
        char buffer[4096];
        while (::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
        }
    }
    // Whether the client end can still send: not after a shutdown.
    bool canSend() const { return ::send(m_fd, "x", 1, MSG_NOSIGNAL) == 1; }

private:
    QTcpServer m_server;
    std::unique_ptr<QTcpSocket> m_peer;
    int m_fd = -1;
};

} // namespace

class TestFloodedSockets : public QObject
{
    Q_OBJECT

private slots:
    void looksAtAWatchedConnection_data()
    {
        QTest::addColumn<int>("sentAfterSample");
        QTest::addColumn<bool>("drained");
        QTest::addColumn<bool>("shutDown");
        QTest::addColumn<bool>("undecided");

        // The limit below is 1,000 bytes.
        QTest::newRow("grown past the limit, unread") << 1500 << false << true << false;
        QTest::newRow("grown less, unread: looked at again") << 500 << false << false << true;
        QTest::newRow("grown past the limit, read") << 1500 << true << false << false;
        QTest::newRow("nothing received, nothing unread") << 0 << false << false << false;
    }
    void looksAtAWatchedConnection()
    {
        QFETCH(int, sentAfterSample);
        QFETCH(bool, drained);
        QFETCH(bool, shutDown);
        QFETCH(bool, undecided);

        Connection connection;
        QVERIFY(connection.isConnected());
        const QList<SocketSample> watched =
            socketsTo(QStringLiteral("127.0.0.1"), connection.port());
        QCOMPARE(watched.size(), 1);

        if (sentAfterSample > 0)
            QVERIFY(connection.send(sentAfterSample));
        if (drained)
            connection.drain();
        const QList<SocketSample> left = shutDownFlooded(watched, 1000);

        QCOMPARE(left.size(), undecided ? 1 : 0);
        QCOMPARE(!connection.canSend(), shutDown);
    }

    // Growth counts from the watch's first sample, over several looks.
    void growthAddsUpOverLooks()
    {
        Connection connection;
        QVERIFY(connection.isConnected());
        QList<SocketSample> watched = socketsTo(QStringLiteral("127.0.0.1"), connection.port());
        QCOMPARE(watched.size(), 1);
        for (int look = 0; look < 3; ++look) {
            QVERIFY(connection.send(400));
            watched = shutDownFlooded(watched, 1000);
            QCOMPARE(watched.size(), look < 2 ? 1 : 0);
        }
        QVERIFY(!connection.canSend());
    }
};

QTEST_GUILESS_MAIN(TestFloodedSockets)
#include "tst_floodedsockets.moc"
