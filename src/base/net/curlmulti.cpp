/*
 * Runs libcurl transfers on the Qt event loop through the multi interface's socket API. libcurl
 * reports sockets through onSocket(); watch() turns each report into read and write notifiers.
 * libcurl reports its next deadline through onTimer(), which arms one single-shot timer. A fired
 * notifier or the timer calls act(), which lets libcurl work, and reportEnded() then takes each
 * finished handle out and tells its CurlTransfer.
 */
#include "net/curlmulti.h"

#include <QSocketNotifier>

#include <limits>

namespace marovi {

CurlMulti::CurlMulti(QObject *parent) : QObject(parent)
{
    // libcurl's own set-up, once per process, before its first handle.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (initialised != CURLE_OK)
        return;
    m_multi = curl_multi_init();
    if (!m_multi)
        return;
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);

    m_timer.setSingleShot(true);
    // libcurl counts its time-outs in milliseconds and asks again when woken
    // early; a coarse timer could wake it a little late.
    m_timer.setTimerType(Qt::PreciseTimer);
    // CURL_SOCKET_TIMEOUT with no events asks libcurl to handle its expired time-outs.
    connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlMulti::~CurlMulti()
{
    m_timer.stop();
    if (m_multi) {
        // No more calls into this object from here on.
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, nullptr);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, nullptr);
        curl_multi_cleanup(m_multi);
    }
    // Notifiers still in the map are deleted here; dropped ones were already passed to
    // deleteLater().
    for (auto &[socket, watch] : m_watches) {
        delete watch.read;
        delete watch.write;
    }
}

bool CurlMulti::add(CURL *easy, CurlTransfer *transfer)
{
    if (!m_multi || !easy)
        return false;
    // The transfer rides on the easy handle, so reportEnded() can find it from libcurl's message.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, static_cast<void *>(transfer));
    // libcurl asks for a time-out of 0 here: the transfer starts from the
    // event loop, not inside this call.
    return curl_multi_add_handle(m_multi, easy) == CURLM_OK;
}

void CurlMulti::remove(CURL *easy)
{
    // Removal yields no done message, so the transfer is never told.
    if (m_multi && easy)
        curl_multi_remove_handle(m_multi, easy);
}

int CurlMulti::onSocket(CURL *, curl_socket_t socket, int what, void *multiData, void *)
{
    static_cast<CurlMulti *>(multiData)->watch(socket, what);
    return 0;
}

int CurlMulti::onTimer(CURLM *, long timeoutMs, void *multiData)
{
    auto *self = static_cast<CurlMulti *>(multiData);
    // A negative time-out means libcurl wants no timer; long values beyond int's range are clamped
    // to what QTimer takes.
    if (timeoutMs < 0)
        self->m_timer.stop();
    else
        self->m_timer.start(int(qMin<long>(timeoutMs, std::numeric_limits<int>::max())));
    return 0;
}

// Runs inside libcurl, possibly inside a notifier's own signal: a notifier
// that is no longer wanted is switched off and deleted later.
void CurlMulti::watch(curl_socket_t socket, int what)
{
    // libcurl is done with the socket: both notifiers go and the socket's entry is erased.
    if (what == CURL_POLL_REMOVE) {
        const auto found = m_watches.find(socket);
        if (found != m_watches.end()) {
            dropNotifier(found->second.read);
            dropNotifier(found->second.write);
            m_watches.erase(found);
        }
        return;
    }
    // operator[] creates an empty watch the first time a socket is reported.
    Watch &watch = m_watches[socket];
    const auto update = [this, socket](QSocketNotifier *&notifier, QSocketNotifier::Type type,
                                       bool wanted) {
        // A direction no longer wanted is only disabled, so it can be enabled again later.
        if (!wanted) {
            if (notifier)
                notifier->setEnabled(false);
            return;
        }
        if (!notifier) {
            notifier = new QSocketNotifier(socket, type, this);
            const int events = type == QSocketNotifier::Read ? CURL_CSELECT_IN : CURL_CSELECT_OUT;
            // Each notifier passes libcurl the direction it stands for, with the socket it was
            // made for.
            connect(notifier, &QSocketNotifier::activated, this,
                    [this, socket, events] { act(socket, events); });
        }
        notifier->setEnabled(true);
    };
    update(watch.read, QSocketNotifier::Read, what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    update(watch.write, QSocketNotifier::Write, what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
}

void CurlMulti::dropNotifier(QSocketNotifier *&notifier)
{
    if (!notifier)
        return;
    notifier->setEnabled(false);
    // Disconnecting keeps the notifier from calling act() before its deletion.
    notifier->disconnect();
    // Deleted later, as the notifier may be emitting the very signal that led here.
    notifier->deleteLater();
    notifier = nullptr;
}

void CurlMulti::act(curl_socket_t socket, int events)
{
    if (!m_multi)
        return;
    int running = 0;
    // The running count is unused; ended transfers come from the message queue instead.
    curl_multi_socket_action(m_multi, socket, events, &running);
    reportEnded();
}

void CurlMulti::reportEnded()
{
    int queued = 0;
    // Drains the queue until it is empty; message kinds other than done are skipped.
    while (CURLMsg *message = curl_multi_info_read(m_multi, &queued)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL *easy = message->easy_handle;
        const CURLcode code = message->data.result;
        void *transfer = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
        // The handle leaves the multi handle before its transfer is told, so transferDone() may
        // free or reuse it.
        curl_multi_remove_handle(m_multi, easy);
        if (transfer)
            static_cast<CurlTransfer *>(transfer)->transferDone(code);
    }
}

} // namespace marovi
