// Which site the plan page is on, and whether the browser shows it.
//
// The plan site is where the client's own opening of the plan page ended,
// after that load's redirects: its scheme, host and port. The page may go
// elsewhere by itself (a link, a script, a form); what another site holds is
// not the plan, and its numbers must not be exported.
#pragma once

#include <QObject>
#include <QString>

class QUrl;
class QWebEngineLoadingInfo;
class QWebEnginePage;

namespace marovi {

// The browser's error code for a load that was stopped, or replaced by
// another one, before it ended.
inline constexpr int kLoadAbortedError = -3;

// The site of an address: "scheme://host:port", the port written out even
// when it is the scheme's default ("http://127.0.0.1:80"); "scheme:" for an
// address without a host (about:blank, data:, file:).
QString siteOf(const QUrl &url);

class PlanSite : public QObject
{
    Q_OBJECT
public:
    // Follows the page's address and loads when page is given; without one,
    // the owner reports them through pageAt() and loadEnded().
    explicit PlanSite(QWebEnginePage *page = nullptr, QObject *parent = nullptr);

    // The client starts opening the plan page: the next load to end, after
    // its redirects, ends there.
    void openingStarted();
    // The page shows `url` now.
    void pageAt(const QUrl &url);
    // A load ended at `url`, well or not; `replaced` when another load took
    // its place before it ended.
    void loadEnded(const QUrl &url, bool replaced);

    // The plan site; empty until the client's first opening has ended.
    QString planSite() const { return m_planSite; }
    // The site that the page shows.
    QString shownSite() const { return m_shownSite; }
    // True while the page shows the plan site.
    bool isShown() const { return !m_planSite.isEmpty() && m_shownSite == m_planSite; }
    // Goes up each time the page moves from one site to another, so that a
    // caller can tell that the site changed while it waited, even when it
    // came back.
    quint64 moves() const { return m_moves; }

signals:
    // The page no longer shows the plan site.
    void left();

private:
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    void update(const QString &shownSite, const QString &planSite);

    bool m_opening = false;
    QString m_planSite;
    QString m_shownSite;
    quint64 m_moves = 0;
};

} // namespace marovi
