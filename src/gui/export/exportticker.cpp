#include "export/exportticker.h"

#include "page/pagescript.h"
#include "page/plansite.h"

#include <QPointer>

#include <algorithm>

namespace marovi {

ExportTicker::ExportTicker(PageScript *page, QObject *parent) : QObject(parent), m_page(page) {}

void ExportTicker::tick()
{
    // A page that has not answered the last read is not asked again. A read
    // that is given up exports no numbers: the box never keeps numbers the
    // page did not just give.
    if (m_readPending) {
        ++m_pageReadsSkipped;
        m_pageWasStuck = true;
        return;
    }
    if (m_planSite && !m_planSite->isShown()) {
        emit exported(ExportValue::noNumbers());
        return;
    }
    m_readPending = true;
    QPointer<ExportTicker> self(this);
    const quint64 moves = m_planSite ? m_planSite->moves() : 0;
    // Values too long to export come out of the page only as far as it takes
    // to tell (10 MB of bet numbers a second is work for nothing).
    m_page->readGlobals(
        {QStringLiteral("tzIss"), QStringLiteral("tzNums")},
        [self, moves](const PageScript::Reading &reading) {
            if (!self)
                return;
            self->m_readPending = false;
            const PlanSite *site = self->m_planSite;
            const bool stayed = !site || (site->isShown() && site->moves() == moves);
            const bool trusted = reading.answered && !self->m_pageWasStuck;
            self->m_pageWasStuck = !reading.answered;
            emit self->exported(trusted && stayed ? ExportValue::fromPage(reading.values.value(0),
                                                                          reading.values.value(1))
                                                  : ExportValue::noNumbers());
        },
        std::max(kMaxIssueChars, kMaxNumbersChars));
}

void ExportTicker::setPlanSite(const PlanSite *site)
{
    m_planSite = site;
}

void ExportTicker::dropNumbers()
{
    emit exported(ExportValue::noNumbers());
}

} // namespace marovi
