// The export's part of the one-second beat: each tick reads the page's
// issue and bet numbers and hands on the export.
#pragma once

#include "export/exporttext.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace marovi {

class PageScript;
class PlanSite;

class ExportTicker : public QObject
{
    Q_OBJECT
public:
    // page must outlive the ticker's pending reads (its answers never come
    // after it is gone).
    explicit ExportTicker(PageScript *page, QObject *parent = nullptr);

    // One tick: the page read.
    void tick();

    // Ticks whose page step was skipped because the page had not answered
    // the previous read yet.
    int pageReadsSkipped() const { return m_pageReadsSkipped; }
    // Whether a read waits for the page's answer. Only tests ask, to hold
    // that a tick starts no second read meanwhile.
    bool isReadPending() const { return m_readPending; }

    // The page is gone: the export holds no numbers until the page gives
    // them again.
    void dropNumbers();

    // Exports numbers only while `site` says that the page shows the plan
    // site, and only from a read that began and ended with the page on it
    // all along: another site's numbers never go out. Without a site (null,
    // the default) every read is exported.
    void setPlanSite(const PlanSite *site);

signals:
    // The export of a read: the page's numbers when it answered, the
    // no-numbers value when it could not be read.
    //
    // A page that went unanswered (a read given up, or one that took so long
    // that ticks passed it by) was busy or stopped: its own timers have not
    // yet brought its numbers up to date when it answers again, so the first
    // read it answers after that exports no numbers either; the next one
    // does.
    void exported(const marovi::ExportValue &value);

private:
    PageScript *m_page;
    QPointer<const PlanSite> m_planSite;
    bool m_readPending = false;
    // The page went unanswered: its next answer is not to be trusted.
    bool m_pageWasStuck = false;
    int m_pageReadsSkipped = 0;
};

} // namespace marovi
