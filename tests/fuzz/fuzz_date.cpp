// The date taken from response headers and read in any of its forms: any
// header text gives a clock that the tick can advance and show.
#include "clock/datetimetext.h"
#include "clock/networkclock.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString headers =
        QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    static const QDateTime local(QDate(2026, 12, 6), QTime(15, 51, 46), Qt::UTC);
    if (const std::optional<QString> value = marovi::dateHeaderValue(headers)) {
        // The header value read on its own too, against today and a far year.
        for (const QDate &today : {local.date(), QDate(9999, 1, 1)}) {
            if (const std::optional<QDateTime> date = marovi::readHttpDate(*value, today))
                fuzz::require(date->isValid() && date->timeSpec() == Qt::UTC);
        }
    }
    const QDateTime clock = marovi::clockFromHeaders(headers, local);
    // Whatever the header says, the clock is a plain calendar value.
    fuzz::require(clock.isValid() && clock.timeSpec() == Qt::UTC);
    // The tick advances it, and its text reads back as the same time.
    const QDateTime next = marovi::addSeconds(clock, 1);
    const std::optional<QString> text = marovi::formatDateTime(next, 1);
    fuzz::require(text.has_value());
    const std::optional<QDateTime> readBack = marovi::parseDateTime(*text);
    fuzz::require(readBack && *readBack == next);
    return 0;
}
