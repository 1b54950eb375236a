// The date cut out of response headers and read: any header text gives a
// clock that the tick can advance and show, with the deadline one refresh
// period later.
#include "clock/datetimetext.h"
#include "clock/networkclock.h"
#include "fuzzinput.h"

#include <chrono>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString headers =
        QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const std::optional<QString> cut = marovi::cutDateText(headers))
        (void)marovi::readHttpDate(*cut);
    static const QDateTime local(QDate(2026, 12, 6), QTime(15, 51, 46), Qt::UTC);
    const marovi::ClockReading reading =
        marovi::clockFromHeaders(headers, std::chrono::seconds(600), local);
    // Whatever the header says, the clock and deadline are plain calendar
    // values, the deadline one period later.
    fuzz::require(reading.clock.isValid() && reading.deadline.isValid());
    fuzz::require(reading.clock.timeSpec() == Qt::UTC && reading.deadline.timeSpec() == Qt::UTC);
    fuzz::require(marovi::secondsBetween(reading.clock, reading.deadline) == 600);
    // The tick advances it, and its text reads back as the same time.
    const QDateTime next = marovi::addSeconds(reading.clock, 1);
    const std::optional<QString> text = marovi::formatDateTime(next, 1);
    fuzz::require(text.has_value());
    const std::optional<QDateTime> readBack = marovi::parseDateTime(*text);
    fuzz::require(readBack && *readBack == next);
    return 0;
}
