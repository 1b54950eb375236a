// One client per application folder. The first start claims the folder; a
// later start from the same folder finds it taken, asks the running client
// to come to the front and ends. A copy in another folder runs on its own.
//
// Only the user can reach the channel: it lives in the user's runtime
// folder ($XDG_RUNTIME_DIR, which must belong to the user and be closed to
// everyone else), as a lock file that marks the claim and a local socket
// beside it that takes the requests. The kernel lets go of the lock when
// its holder ends, even by a crash, so that a claim never outlives its
// process; the next holder clears the socket left behind. A connection
// from another user is closed unheard.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <deque>

class QLocalServer;
class QLocalSocket;

namespace marovi {

// How long a later start waits for the running client to take its request.
inline constexpr std::chrono::milliseconds kActivationAnswerLimit{3000};
// How long the running client waits for a connection's request.
inline constexpr std::chrono::milliseconds kActivationRequestLimit{1000};

struct SingleInstanceOptions {
    // The folder of the channel; empty: the user's runtime folder.
    QString runtimeFolder;
    std::chrono::milliseconds answerLimit = kActivationAnswerLimit;
    // A connection that has not sent its request by then is closed.
    std::chrono::milliseconds requestLimit = kActivationRequestLimit;
    // Connections held open at once; a new one closes the oldest.
    int maxConnections = 8;
};

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString &appFolder, QObject *parent = nullptr,
                            SingleInstanceOptions options = {});
    ~SingleInstance() override;

    // The name of the folder's channel: a digest of the folder's canonical
    // path, so that links to one folder share it.
    static QString channelName(const QString &appFolder);
    // The channel's socket, in the runtime folder; its lock is the same
    // path with ".lock" added. Empty when there is no runtime folder.
    QString socketPath() const { return m_socketPath; }

    // Claims the folder for this process. False when another client of the
    // folder holds it: this one should not run. True otherwise, and from
    // then on activationRequested() tells of later starts; also true, with
    // no claim, when the channel cannot be set up (a runtime folder that is
    // missing or open to others, for example): the client then says so on
    // standard error and runs unguarded rather than not at all.
    bool claim();

    // For a start that could not claim: asks the running client to come to
    // the front. handedOver() tells the end, once, always after this call
    // has returned: delivered is true when the running client took the
    // request.
    void activateRunning();

signals:
    // A later start from the same folder asked this client to come to the
    // front.
    void activationRequested();
    void handedOver(bool delivered);

private:
    void onNewConnection();
    void connectToRunning();
    void finishHandOver(bool delivered);
    void releaseLock();

    const QString m_name;
    const SingleInstanceOptions m_options;
    QString m_folder;
    QString m_socketPath;
    int m_lock = -1;
    QLocalServer *m_server = nullptr;
    // The connections held, oldest first.
    std::deque<QLocalSocket *> m_peers;
    QLocalSocket *m_socket = nullptr;
    QTimer m_answerTimer;
    bool m_connected = false;
    bool m_handedOver = false;
};

} // namespace marovi
