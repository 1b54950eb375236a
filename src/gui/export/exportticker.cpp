#include "export/exportticker.h"

#include "export/exporttext.h"
#include "page/pagescript.h"

#include <QPointer>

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
    m_readPending = true;
    QPointer<ExportTicker> self(this);
    m_page->readGlobals({QStringLiteral("tzIss"), QStringLiteral("tzNums")},
                        [self](const PageScript::Reading &reading) {
                            if (!self)
                                return;
                            self->m_readPending = false;
                            emit self->exported(
                                reading.answered
                                    ? exportText(reading.values.value(0), reading.values.value(1))
                                    : QString::fromUtf8(kNoNumbersText));
                        });
}

void ExportTicker::dropNumbers()
{
    emit exported(QString::fromUtf8(kNoNumbersText));
}

} // namespace marovi
