#include "export/exportticker.h"

#include "export/exporttext.h"
#include "page/pagescript.h"
#include "page/plansite.h"

#include <QPointer>

#include <algorithm>

namespace marovi {

ExportTicker::ExportTicker(PageScript *page, QObject *parent, std::chrono::milliseconds period)
    : QObject(parent), m_page(page)
{
    m_timer.setInterval(period);
    connect(&m_timer, &QTimer::timeout, this, &ExportTicker::tick);
}

void ExportTicker::tick()
{
    emit ticked();
    readPage();
}

void ExportTicker::readPage()
{
    // A page that has not answered the last read is not asked again. A read
    // that is given up exports no numbers: the box never keeps numbers the
    // page did not just give.
    if (m_readPending) {
        ++m_pageReadsSkipped;
        return;
    }
    if (m_planSite && !m_planSite->isShown()) {
        emit exported(QString::fromUtf8(kNoNumbersText));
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
            emit self->exported(reading.answered && stayed
                                    ? exportText(reading.values.value(0), reading.values.value(1))
                                    : QString::fromUtf8(kNoNumbersText));
        },
        std::max(kMaxIssueChars, kMaxNumbersChars));
}

void ExportTicker::setPlanSite(const PlanSite *site)
{
    m_planSite = site;
}

void ExportTicker::dropNumbers()
{
    emit exported(QString::fromUtf8(kNoNumbersText));
}

} // namespace marovi
