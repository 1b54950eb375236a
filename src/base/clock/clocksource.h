// Where the computer's own time comes from: the clock falls back to it when
// the time source gives no usable date.
#pragma once

#include <QDateTime>

namespace marovi {

class ClockSource
{
public:
    virtual ~ClockSource() = default;
    // The computer's local date and time.
    virtual QDateTime localNow() const = 0;
};

class SystemClockSource : public ClockSource
{
public:
    QDateTime localNow() const override { return QDateTime::currentDateTime(); }
};

} // namespace marovi
