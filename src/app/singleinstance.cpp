#include "app/singleinstance.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace marovi {

namespace {

// The one request a later start sends, as a line.
const QByteArray kShowRequest = QByteArrayLiteral("show\n");
// A peer that sends more than this without a line break is not one of ours.
constexpr qint64 kMaxRequestBytes = 64;

} // namespace

SingleInstance::SingleInstance(const QString &appFolder, QObject *parent,
                               std::chrono::milliseconds answerLimit)
    : QObject(parent), m_name(serverName(appFolder)), m_answerLimit(answerLimit)
{
    m_answerTimer.setSingleShot(true);
    connect(&m_answerTimer, &QTimer::timeout, this, [this] {
        // First: the abort reports the connection's end on its own.
        finishHandOver(false);
        if (m_socket)
            m_socket->abort();
    });
}

QString SingleInstance::serverName(const QString &appFolder)
{
    const QFileInfo folder(appFolder);
    QString path = folder.canonicalFilePath();
    if (path.isEmpty())
        path = folder.absoluteFilePath();
    const QByteArray digest =
        QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return QStringLiteral("marovi-%1-%2").arg(::getuid()).arg(QString::fromLatin1(digest));
}

bool SingleInstance::claim()
{
    if (m_server)
        return true;
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
    if (!server->listen(m_name)) {
        const bool taken = server->serverError() == QAbstractSocket::AddressInUseError;
        if (!taken)
            qWarning("marovi: cannot watch for a second start: %s",
                     qPrintable(server->errorString()));
        delete server;
        return !taken;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    return true;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *peer = m_server->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
            if (!peer->canReadLine()) {
                if (peer->bytesAvailable() > kMaxRequestBytes)
                    peer->abort();
                return;
            }
            const QByteArray request = peer->readLine(kMaxRequestBytes);
            // Closing tells the later start that its request was taken.
            peer->disconnectFromServer();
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
    m_socket->setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    connect(m_socket, &QLocalSocket::connected, this, [this] {
        m_connected = true;
        m_socket->write(kShowRequest);
    });
    // The running client closes the connection once it has read the
    // request; any other end before that is a failure.
    connect(m_socket, &QLocalSocket::disconnected, this, [this] { finishHandOver(m_connected); });
    connect(m_socket, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError) {
        finishHandOver(m_connected && m_socket->error() == QLocalSocket::PeerClosedError);
    });
    m_answerTimer.start(m_answerLimit);
    m_socket->connectToServer(m_name);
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
