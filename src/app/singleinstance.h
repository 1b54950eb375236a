// One client per application folder. The first start claims a local socket
// whose name comes from the user and the application folder; a later start
// from the same folder finds the name taken, asks the running client to
// come to the front and ends. A copy in another folder has another name and
// runs on its own.
//
// The socket lives in Linux's abstract namespace: it has no file, so it
// goes with the process that holds it, even one that crashed, and two
// starts at the same moment cannot both claim it.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

class QLocalServer;
class QLocalSocket;

namespace marovi {

// How long a later start waits for the running client to take its request.
inline constexpr std::chrono::milliseconds kActivationAnswerLimit{3000};

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString &appFolder, QObject *parent = nullptr,
                            std::chrono::milliseconds answerLimit = kActivationAnswerLimit);

    // The socket name for the folder: the user's id and a digest of the
    // folder's canonical path, so that links to one folder share it.
    static QString serverName(const QString &appFolder);
    QString name() const { return m_name; }

    // Claims the folder for this process. False when another client of the
    // folder holds it: this one should not run. True otherwise, and from
    // then on activationRequested() tells of later starts; also true, with
    // no claim, when the socket cannot be made for another reason (the
    // client then runs unguarded rather than not at all).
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
    void finishHandOver(bool delivered);

    const QString m_name;
    const std::chrono::milliseconds m_answerLimit;
    QLocalServer *m_server = nullptr;
    QLocalSocket *m_socket = nullptr;
    QTimer m_answerTimer;
    bool m_connected = false;
    bool m_handedOver = false;
};

} // namespace marovi
