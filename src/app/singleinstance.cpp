#include "app/singleinstance.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marovi {

namespace {

// The one request a later start sends, as a line.
const QByteArray kShowRequest = QByteArrayLiteral("show\n");
// A peer that sends more than this without a line break is not one of ours.
constexpr qint64 kMaxRequestBytes = 64;
// A later start that finds the claim held but no socket yet (its holder is
// just starting) tries again after this pause, within its answer limit.
constexpr std::chrono::milliseconds kRetryPause{100};

// Why folder cannot hold the channel, or nothing when it can: it must be a
// folder of the user's that no one else may enter.
QString unfitFolder(int fd)
{
    struct stat info {
    };
    if (::fstat(fd, &info) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (info.st_uid != ::geteuid())
        return QStringLiteral("it belongs to another user");
    if (info.st_mode & (S_IRWXG | S_IRWXO))
        return QStringLiteral("others have access to it");
    return {};
}

// Whether the peer runs as this process's user, by the credentials the
// kernel gives for the connection.
bool isSameUser(const QLocalSocket *peer)
{
    struct ucred credentials {
    };
    socklen_t size = sizeof credentials;
    return ::getsockopt(int(peer->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials,
                        &size) == 0 &&
           credentials.uid == ::geteuid();
}

} // namespace

SingleInstance::SingleInstance(const QString &appFolder, QObject *parent,
                               SingleInstanceOptions options)
    : QObject(parent), m_name(channelName(appFolder)), m_options(std::move(options))
{
    m_folder = m_options.runtimeFolder.isEmpty()
                   ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                   : m_options.runtimeFolder;
    if (!m_folder.isEmpty())
        m_socketPath = m_folder + QLatin1Char('/') + m_name;
    m_answerTimer.setSingleShot(true);
    connect(&m_answerTimer, &QTimer::timeout, this, [this] {
        // First: the abort reports the connection's end on its own.
        finishHandOver(false);
        if (m_socket)
            m_socket->abort();
    });
}

SingleInstance::~SingleInstance()
{
    // The socket goes before the lock: a later start that takes the lock
    // finds no listener of ours left.
    delete m_server;
    releaseLock();
}

QString SingleInstance::channelName(const QString &appFolder)
{
    const QFileInfo folder(appFolder);
    QString path = folder.canonicalFilePath();
    if (path.isEmpty())
        path = folder.absoluteFilePath();
    const QByteArray digest =
        QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return QStringLiteral("marovi-%1").arg(QString::fromLatin1(digest));
}

bool SingleInstance::claim()
{
    if (m_server)
        return true;
    const auto unguarded = [](const QString &why) {
        qWarning("marovi: cannot watch for a second start (%s); running without that guard",
                 qPrintable(why));
        return true;
    };
    if (m_folder.isEmpty())
        return unguarded(QStringLiteral("no runtime folder"));
    const int folder = ::open(QFile::encodeName(m_folder).constData(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return unguarded(m_folder + QStringLiteral(": ") +
                         QString::fromLocal8Bit(std::strerror(errno)));
    const QString unfit = unfitFolder(folder);
    if (!unfit.isEmpty()) {
        ::close(folder);
        return unguarded(m_folder + QStringLiteral(": ") + unfit);
    }
    // The claim: a lock held for as long as this process lives.
    const QByteArray lockName = QFile::encodeName(m_name) + ".lock";
    m_lock =
        ::openat(folder, lockName.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    const int openError = errno;
    ::close(folder);
    if (m_lock < 0)
        return unguarded(QString::fromLocal8Bit(std::strerror(openError)));
    if (::flock(m_lock, LOCK_EX | LOCK_NB) != 0) {
        const int lockError = errno;
        releaseLock();
        if (lockError == EWOULDBLOCK)
            return false;
        return unguarded(QString::fromLocal8Bit(std::strerror(lockError)));
    }

    // A socket left by a holder that ended is in the way; only the holder
    // of the lock clears it.
    QLocalServer::removeServer(m_socketPath);
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_socketPath)) {
        const QString why = server->errorString();
        delete server;
        // Not held without a socket: a later start would wait for nothing.
        releaseLock();
        return unguarded(why);
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    return true;
}

void SingleInstance::releaseLock()
{
    if (m_lock >= 0)
        ::close(m_lock);
    m_lock = -1;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *peer = m_server->nextPendingConnection()) {
        if (!isSameUser(peer)) {
            peer->abort();
            peer->deleteLater();
            continue;
        }
        // Few at once: a new connection closes the oldest, which has had
        // its time to speak.
        if (int(m_peers.size()) >= std::max(1, m_options.maxConnections)) {
            QLocalSocket *oldest = m_peers.front();
            m_peers.pop_front();
            oldest->abort();
            oldest->deleteLater();
        }
        m_peers.push_back(peer);
        connect(peer, &QObject::destroyed, this, [this, peer] {
            m_peers.erase(std::remove(m_peers.begin(), m_peers.end(), peer), m_peers.end());
        });
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        // One that says nothing in time is closed.
        QTimer::singleShot(m_options.requestLimit, peer, [peer] {
            peer->abort();
            peer->deleteLater();
        });
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
            if (!peer->canReadLine()) {
                if (peer->bytesAvailable() > kMaxRequestBytes) {
                    peer->abort();
                    peer->deleteLater();
                }
                return;
            }
            const QByteArray request = peer->readLine(kMaxRequestBytes);
            // Closing tells the later start that its request was taken.
            peer->disconnectFromServer();
            peer->deleteLater();
            if (request == kShowRequest)
                emit activationRequested();
        });
    }
}

void SingleInstance::activateRunning()
{
    if (m_socket || m_handedOver)
        return;
    m_socket = new QLocalSocket(this);
    connect(m_socket, &QLocalSocket::connected, this, [this] {
        m_connected = true;
        m_socket->write(kShowRequest);
    });
    // The running client closes the connection once it has read the
    // request; any other end before that is a failure.
    connect(m_socket, &QLocalSocket::disconnected, this, [this] { finishHandOver(m_connected); });
    connect(m_socket, &QLocalSocket::errorOccurred, this,
            [this](QLocalSocket::LocalSocketError error) {
                // The holder may not be listening yet: tried again while
                // the answer limit lasts.
                if (!m_connected && (error == QLocalSocket::ServerNotFoundError ||
                                     error == QLocalSocket::ConnectionRefusedError)) {
                    QTimer::singleShot(kRetryPause, this, &SingleInstance::connectToRunning);
                    return;
                }
                finishHandOver(m_connected && error == QLocalSocket::PeerClosedError);
            });
    m_answerTimer.start(m_options.answerLimit);
    connectToRunning();
}

void SingleInstance::connectToRunning()
{
    if (m_handedOver || !m_socket)
        return;
    if (m_socketPath.isEmpty()) {
        finishHandOver(false);
        return;
    }
    m_socket->abort();
    m_socket->connectToServer(m_socketPath);
}

void SingleInstance::finishHandOver(bool delivered)
{
    if (m_handedOver)
        return;
    m_handedOver = true;
    m_answerTimer.stop();
    // Never from inside activateRunning(): the caller may wait for it in an
    // event loop it has yet to start.
    QMetaObject::invokeMethod(
        this, [this, delivered] { emit handedOver(delivered); }, Qt::QueuedConnection);
}

} // namespace marovi
