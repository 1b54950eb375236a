// The date cut out of response headers and read: any header text gives a
// clock that the tick can read and advance, with the deadline one refresh
// period later.
#include "clock/netclock.h"
#include "fuzzinput.h"
#include "net/datetimetext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString headers =
        QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const std::optional<QString> cut = marovi::cutDateText(headers))
        (void)marovi::readHttpDate(*cut);
    static const QDateTime local(QDate(2026, 12, 6), QTime(15, 51, 46), Qt::UTC);
    const marovi::ClockReading reading = marovi::clockFromHeaders(headers, 600, local);
    const std::optional<QDateTime> clock = marovi::kestro_tools::parseDateTime(reading.clock);
    const std::optional<QDateTime> deadline = marovi::kestro_tools::parseDateTime(reading.deadline);
    // Whatever the header says, the tick can read the clock back and
    // advance it, and the deadline is one period later.
    fuzz::require(clock && deadline);
    fuzz::require(marovi::kestro_tools::secondsBetween(*clock, *deadline) == 600);
    const std::optional<QString> next =
        marovi::kestro_tools::formatDateTime(marovi::kestro_tools::addSeconds(*clock, 1), 1);
    fuzz::require(next && marovi::kestro_tools::parseDateTime(*next));
    return 0;
}
