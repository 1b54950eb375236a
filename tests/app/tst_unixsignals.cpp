// Requests to stop, as the system sends them, arrive as a Qt signal on the
// UI thread.
#include "app/unixsignals.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

using namespace marovi;

class UnixSignalsTest : public QObject
{
    Q_OBJECT

private slots:
    void stopRequestsArriveOnTheUiThread()
    {
        UnixSignals stopRequests;
        QSignalSpy received(&stopRequests, &UnixSignals::received);
        ::raise(SIGHUP);
        ::raise(SIGTERM);
        QTRY_COMPARE(received.count(), 2);
        QCOMPARE(received.at(0).at(0).toInt(), int(SIGHUP));
        QCOMPARE(received.at(1).at(0).toInt(), int(SIGTERM));
    }
};

QTEST_GUILESS_MAIN(UnixSignalsTest)
#include "tst_unixsignals.moc"
