// Keeps the plan page up: when the page's renderer process ends, or the page
// fails to load for a network fault, the address last opened is loaded
// again after a pause that grows while the faults go on.
#pragma once

#include "clock/backoff.h"

#include <QObject>
#include <QTimer>

#include <chrono>

class QWebEngineLoadingInfo;

namespace marovi {

class MainWeb;

struct ReloadPauses {
    std::chrono::milliseconds first{2000};
    std::chrono::milliseconds longest{60000};
};

class PageRecovery : public QObject
{
    Q_OBJECT
public:
    // view must outlive the recovery; the recovery is its child.
    explicit PageRecovery(MainWeb *view, ReloadPauses pauses = {});

    // The pause before the reload planned now; zero when none is planned.
    // Only tests ask, to hold that a failed load or a lost renderer plans a
    // reload after a pause that grows, and a success none.
    std::chrono::milliseconds plannedPause() const;

signals:
    // The page's renderer ended: nothing the page showed is there any more.
    void pageLost();

private:
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    void planReload();
    void reload();

    MainWeb *m_view;
    Backoff m_backoff;
    QTimer m_reload;
    // A page that stayed up this long after loading counts as recovered:
    // the next fault starts again from the first pause.
    QTimer m_settled;
};

} // namespace marovi
