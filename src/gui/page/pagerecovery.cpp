/*
 * Watches the view's page and reloads the last navigated address when the renderer ends or a load
 * fails without an HTTP answer, after a pause taken from m_backoff. A successful load starts
 * m_settled. If no fault comes before it fires, the backoff is reset. A fault stops m_settled, so
 * closely spaced faults keep the grown pause.
 */
#include "page/pagerecovery.h"

#include "page/mainweb.h"
#include "page/plansite.h"

#include <QWebEngineLoadingInfo>

namespace marovi {

PageRecovery::PageRecovery(MainWeb *view, ReloadPauses pauses)
    : QObject(view), m_view(view), m_backoff(pauses.first, pauses.longest)
{
    // Single-shot, so one fault plans one reload; planReload uses isActive() to fold further
    // faults into the waiting one.
    m_reload.setSingleShot(true);
    connect(&m_reload, &QTimer::timeout, this, &PageRecovery::reload);
    m_settled.setSingleShot(true);
    m_settled.setInterval(pauses.longest);
    connect(&m_settled, &QTimer::timeout, this, [this] { m_backoff.reset(); });

    QWebEnginePage *page = view->page();
    // Owners hear of the lost page before the reload is planned.
    connect(page, &QWebEnginePage::renderProcessTerminated, this, [this] {
        emit pageLost();
        planReload();
    });
    connect(page, &QWebEnginePage::loadingChanged, this, &PageRecovery::onLoadingChanged);
}

std::chrono::milliseconds PageRecovery::plannedPause() const
{
    return m_reload.isActive() ? m_backoff.current() : std::chrono::milliseconds(0);
}

void PageRecovery::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        m_settled.start();
        break;
    // A load stopped or replaced by another (kLoadAbortedError) plans nothing, so the reload's own
    // navigate() interrupting a load does not queue another.
    case QWebEngineLoadingInfo::LoadFailedStatus:
        // An HTTP status is the server's answer, shown as the server sent
        // it; only a load that got no answer is tried again.
        if (info.errorDomain() != QWebEngineLoadingInfo::HttpStatusCodeDomain &&
            info.errorCode() != kLoadAbortedError)
            planReload();
        break;
    default:
        break;
    }
}

void PageRecovery::planReload()
{
    m_settled.stop();
    // Without any navigate() there is no address to reopen.
    if (m_reload.isActive() || m_view->navigatedUrl().isEmpty())
        return;
    m_reload.start(m_backoff.next());
}

void PageRecovery::reload()
{
    // Goes through navigate() rather than a page reload, so this opening sets the plan site again.
    m_view->navigate(m_view->navigatedUrl());
}

} // namespace marovi
