// The program's one-second beat: the clock, the periodic refresh and the
// export follow it, each beat in the order of their connections.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

namespace marovi {

inline constexpr std::chrono::milliseconds kTickPeriod{1000};

class Heartbeat : public QObject
{
    Q_OBJECT
public:
    explicit Heartbeat(std::chrono::milliseconds period = kTickPeriod, QObject *parent = nullptr);

    void start() { m_timer.start(); }
    void stop() { m_timer.stop(); }
    bool isActive() const { return m_timer.isActive(); }
    std::chrono::milliseconds period() const { return m_timer.intervalAsDuration(); }

signals:
    // One second has passed (one period, when a shorter one is set).
    void beat();

private:
    QTimer m_timer;
};

} // namespace marovi
