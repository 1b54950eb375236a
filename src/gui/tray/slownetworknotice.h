// The slow-network notice: whether the user is told that a request to the
// service did not end well, and how often.
//
// Which results call for it: a GET that brought no whole reply of status
// 200; a POST that brought no body, whatever its status; never a request
// that could not be made at all (a malformed address says nothing about the
// network).
//
// How often: a request the user started (a login, a sign-up) brings the
// notice each time it calls for one. The program's own requests (the
// service information, asked for again and again while the service is
// away) bring it once per outage: at the first failure the user can see (the
// tray icon is up), not at every retry. An outage ends with the first
// request, of either kind, that does not call for the notice.
#pragma once

#include "net/httpexchange.h"

#include <QObject>
#include <QString>

namespace marovi {

class Notifier;

class SlowNetworkNotice : public QObject
{
    Q_OBJECT
public:
    enum class Origin { User, Program };

    // notifier must outlive this object.
    explicit SlowNetworkNotice(Notifier *notifier, QObject *parent = nullptr);

    // The notice: three lines joined by CR LF, no line break after the last.
    static QString text();
    // Whether the result of a request by that method calls for the notice.
    static bool isCalledFor(HttpRequest::Method method, const HttpResult &result);

    // A request ended: shows the notice when it is called for and due.
    void requestEnded(HttpRequest::Method method, const HttpResult &result, Origin origin);

private:
    Notifier *m_notifier;
    bool m_told = false; // the user has seen the notice in the outage under way
};

} // namespace marovi
