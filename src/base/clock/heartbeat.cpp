/*
 * Forwards each timeout of its own QTimer as beat(); the period is set once, at construction.
 */
#include "clock/heartbeat.h"

namespace marovi {

Heartbeat::Heartbeat(std::chrono::milliseconds period, QObject *parent) : QObject(parent)
{
    m_timer.setInterval(period);
    connect(&m_timer, &QTimer::timeout, this, &Heartbeat::beat);
}

} // namespace marovi
