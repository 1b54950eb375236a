// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the UI thread.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace marovi {

class UnixSignals : public QObject
{
    Q_OBJECT
public:
    explicit UnixSignals(QObject *parent = nullptr);
    ~UnixSignals() override;

signals:
    void received(int signal);

private:
    void readPending();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace marovi
