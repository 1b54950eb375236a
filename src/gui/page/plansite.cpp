/*
 * Tracks the site the page shows and the plan site, fed by the page's signals or by the owner
 * through pageAt() and loadEnded(). openingStarted() marks the next ended load as the client's
 * own, and that load's site becomes the plan site. update() changes both values; it counts site
 * moves and emits left() when the plan site stops being shown.
 */
#include "page/plansite.h"

#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>

namespace marovi {

QString siteOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (url.host().isEmpty())
        return scheme + QLatin1Char(':');
    const int defaultPort = scheme == QLatin1String("https")  ? 443
                            : scheme == QLatin1String("http") ? 80
                                                              : -1;
    return scheme + QStringLiteral("://") + url.host(QUrl::FullyEncoded).toLower() +
           QLatin1Char(':') + QString::number(url.port(defaultPort));
}

PlanSite::PlanSite(QWebEnginePage *page, QObject *parent) : QObject(parent)
{
    if (!page)
        return;
    connect(page, &QWebEnginePage::urlChanged, this, &PlanSite::pageAt);
    connect(page, &QWebEnginePage::loadingChanged, this, &PlanSite::onLoadingChanged);
}

void PlanSite::openingStarted()
{
    m_opening = true;
}

void PlanSite::pageAt(const QUrl &url)
{
    update(siteOf(url), m_planSite);
}

void PlanSite::loadEnded(const QUrl &url, bool replaced)
{
    // A replaced load keeps m_opening set, so the load that took its place sets the plan site.
    if (replaced)
        return;
    const QString site = siteOf(url);
    if (!m_opening) {
        update(site, m_planSite);
        return;
    }
    // The first unreplaced load to end after openingStarted(), even a failed one, fixes the plan
    // site.
    m_opening = false;
    update(site, site);
}

void PlanSite::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        loadEnded(info.url(), false);
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        // An aborted load counts as replaced.
        loadEnded(info.url(), info.errorCode() == kLoadAbortedError);
        break;
    default:
        break;
    }
}

void PlanSite::update(const QString &shownSite, const QString &planSite)
{
    const bool wasShown = isShown();
    // Moves count only real changes of the shown site, so repeated urlChanged signals on one site
    // add nothing.
    if (shownSite != m_shownSite)
        ++m_moves;
    m_shownSite = shownSite;
    m_planSite = planSite;
    if (wasShown && !isShown())
        emit left();
}

} // namespace marovi
