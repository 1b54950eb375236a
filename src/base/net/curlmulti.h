// libcurl's multi interface driven by the Qt event loop.
//
// CurlMulti owns one multi handle. libcurl says which sockets it waits on and
// for what, and when it next wants to be called: each such socket gets a
// QSocketNotifier (one for reading, one for writing), and the one wait of the
// multi handle is a single-shot QTimer. When a notifier or the timer fires,
// libcurl does its work on that socket, and every transfer that has ended
// since is told so. No thread and no blocking call of this class's own: the
// sockets are libcurl's, and this class only watches them for it.
//
// Every transfer's callbacks (headers, body) run inside that work, never
// inside add() or remove(); a transfer is told of its end afterwards, outside
// libcurl, and may then remove itself and more.
#pragma once

#include <QObject>
#include <QTimer>

#include <curl/curl.h>

#include <map>

class QSocketNotifier;

namespace marovi {

// What a transfer added to CurlMulti hears at its end.
class CurlTransfer
{
public:
    virtual ~CurlTransfer() = default;
    // The transfer ended with `code`; it has been taken out of the multi
    // handle already, and its easy handle is the transfer's again.
    virtual void transferDone(CURLcode code) = 0;
};

class CurlMulti : public QObject
{
    Q_OBJECT

public:
    explicit CurlMulti(QObject *parent = nullptr);
    // Every transfer must have been removed, or have ended, before.
    ~CurlMulti() override;

    // Starts `easy` (set up by the caller) on the event loop; `transfer`
    // hears its end. False when libcurl refuses it: nothing was started then.
    bool add(CURL *easy, CurlTransfer *transfer);
    // Stops `easy` now, quietly: its transfer hears nothing. Must not be
    // called from inside one of libcurl's callbacks.
    void remove(CURL *easy);

private:
    struct Watch {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };

    static int onSocket(CURL *easy, curl_socket_t socket, int what, void *multiData,
                        void *socketData);
    static int onTimer(CURLM *multi, long timeoutMs, void *multiData);

    void watch(curl_socket_t socket, int what);
    void act(curl_socket_t socket, int events);
    void reportEnded();
    static void dropNotifier(QSocketNotifier *&notifier);

    CURLM *m_multi = nullptr;
    QTimer m_timer;
    std::map<curl_socket_t, Watch> m_watches;
};

} // namespace marovi
