/*
 * Tests NetworkClock, which sets its time from the Date header of an HTTP answer and then runs it
 * forward on its own. The answer comes from a local scripted server, and the GMT time is shifted
 * eight hours ahead. init gives each test a fresh ScriptedHttpServer and HttpClient, and makeClock
 * builds the clock over them with a FixedClock. That FixedClock's time is what header parsing
 * falls back to when no date can be read. setClock runs a whole answered sync to put the clock at
 * a chosen text, then restores the default answer. The tests cover the three date forms in
 * headers, two-digit years, the request sent, time limits, ticking, and the growing retry pause
 * while the clock has never been set.
 */
#include "clock/clocksource.h"
#include "clock/datetimetext.h"
#include "clock/networkclock.h"
#include "net/httpexchange.h"
#include "support/httpserver.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace marovi;
using namespace std::chrono_literals;
using test::ScriptedHttpServer;
using test::ScriptedResponse;

namespace {

// Always returns 2026-01-02 03:04:05 in local time. The rows in clockFromHeaders_data call this
// text "local" and expect it whenever a header has no usable date.
class FixedClock : public ClockSource
{
public:
    QDateTime localNow() const override
    {
        return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::LocalTime);
    }
};

// The default answer of the time source. setClock puts it back after each chosen value.
const QByteArray kNetworkDate = "Sun, 06 Dec 2026 07:51:46 GMT"; // the clock 2026-12-06 15:51:46

// Only the Date header matters to the clock; syncTakesAnyStatusWithADate shows that the status is
// not looked at.
ScriptedResponse dated(const QByteArray &date)
{
    return ScriptedResponse::text("fine").withHeader("Date", date);
}

// The Date header that sets the clock to `clock` (eight hours ahead of GMT).
QByteArray dateSetting(const QString &clock)
{
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Goes back eight hours from the clock text to get the GMT time. For example, "507-12-31
    // 23:59:59" becomes GMT 507-12-31 15:59:59, written "Sun, 31 Dec 0507 15:59:59 GMT": %04d pads
    // the year to the four digits this form needs. value() throws if the clock text cannot be
    // read. The weekday is always written as "Sun".
    const QDateTime gmt = addSeconds(parseDateTime(clock).value(), -8 * 3600);
    return QString::asprintf("Sun, %02d %s %04d %02d:%02d:%02d GMT", gmt.date().day(),
                             months[gmt.date().month() - 1], gmt.date().year(), gmt.time().hour(),
                             gmt.time().minute(), gmt.time().second())
        .toLatin1();
}

// Style 1 text of a possibly empty value. An empty QString stands for no value, so a clock never
// set compares as an empty string.
QString text(const std::optional<QDateTime> &value)
{
    return formatDateTime(value, 1).value_or(QString());
}

// A 300 ms request limit keeps the tests of silent or slow servers short. The default is
// kResponseWaitLimit.
NetworkClockOptions shortLimits()
{
    NetworkClockOptions options;
    options.requestLimit = 300ms;
    return options;
}

} // namespace

class NetworkClockTest : public QObject
{
    Q_OBJECT

private:
    // Passed by address to every NetworkClock made here. It is declared before the members below,
    // so it is destroyed after them.
    FixedClock m_localClock;
    std::unique_ptr<ScriptedHttpServer> m_timeSource;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<NetworkClock> m_clock;

    // Replaces any earlier clock. The new one gets the test's client, the fixed local clock and
    // the URL of the /time path on the current server.
    NetworkClock *makeClock(NetworkClockOptions options = shortLimits())
    {
        m_clock = std::make_unique<NetworkClock>(
            m_http.get(), &m_localClock, m_timeSource->url(QStringLiteral("/time")), options);
        return m_clock.get();
    }

    // Sets the clock through an answered sync; the time source then answers
    // with kNetworkDate again.
    bool setClock(const QString &clock)
    {
        m_timeSource->setResponse("/time", dated(dateSetting(clock)));
        QSignalSpy synced(m_clock.get(), &NetworkClock::synced);
        m_clock->sync();
        // Succeeds only when the first synced signal carries true and the clock text equals the
        // request exactly. This checks that dateSetting and the header reading round-trip.
        const bool set =
            synced.wait(5000) && synced.first().first().toBool() && m_clock->text() == clock;
        m_timeSource->setResponse("/time", dated(kNetworkDate));
        return set;
    }

private slots:
    // A new server per test, so the recorded requests and request counts start from zero.
    void init()
    {
        m_timeSource = std::make_unique<ScriptedHttpServer>();
        m_timeSource->setResponse("/time", dated(kNetworkDate));
        m_http = std::make_unique<HttpClient>();
    }

    // Destroys the clock before the client it uses, and the client before the server.
    void cleanup()
    {
        m_clock.reset();
        m_http.reset();
        m_timeSource.reset();
    }

    // Headers are given as raw text. The header name matches in any case, and the first Date
    // header wins. A header that merely ends in "date" is not taken, and a last line without a
    // line end is still read.
    void clockFromHeaders_data()
    {
        QTest::addColumn<QString>("headers");
        QTest::addColumn<QString>("clock");

        const char *local = "2026-01-02 03:04:05"; // the computer's time
        QTest::newRow("example") << "Server: x\r\nDate: Sun, 06 Dec 2026 07:51:46 GMT\r\n"
                                 << "2026-12-06 15:51:46";
        // 16:00 GMT on 31 December 2029 plus eight hours crosses into 2030-01-01 00:00:00.
        QTest::newRow("next day and year") << "Date: Mon, 31 Dec 2029 16:00:00 GMT\r\n"
                                           << "2030-01-01 00:00:00";
        QTest::newRow("one-digit day, any case") << "DATE: Fri, 7 May 2027 08:05:09 gmt\r\n"
                                                 << "2027-05-07 16:05:09";
        QTest::newRow("dashes with a four-digit year")
            << "Date: Sunday, 06-Dec-2026 07:51:46 GMT\r\n"
            << "2026-12-06 15:51:46";
        QTest::newRow("RFC 850 form") << "Date: Sunday, 06-Dec-26 07:51:46 GMT\r\n"
                                      << "2026-12-06 15:51:46";
        QTest::newRow("RFC 850 form, next day") << "Date: Thursday, 31-Dec-26 20:00:00 GMT\r\n"
                                                << "2027-01-01 04:00:00";
        QTest::newRow("asctime form") << "Date: Sun Dec  6 07:51:46 2026\r\n"
                                      << "2026-12-06 15:51:46";
        QTest::newRow("asctime form, two-digit day") << "Date: Wed Dec 16 07:51:46 2026\r\n"
                                                     << "2026-12-16 15:51:46";
        QTest::newRow("first Date header") << "Date: Sun Dec  6 07:51:46 2026\r\n"
                                              "Date: Mon, 07 Dec 2026 07:51:46 GMT\r\n"
                                           << "2026-12-06 15:51:46";
        QTest::newRow("no line end: still read") << "Date: Sun, 06 Dec 2026 07:51:46 GMT"
                                                 << "2026-12-06 15:51:46";
        // Without a usable date the computer's own time stands in.
        QTest::newRow("no date header") << "Server: x\r\nContent-Length: 0\r\n" << local;
        QTest::newRow("no headers") << "" << local;
        QTest::newRow("another header ending in date")
            << "X-Update: Sun, 06 Dec 2026 07:51:46 GMT\r\n"
            << local;
        // Malformed dates of every form: the computer's time, never a wrong
        // clock.
        const char *malformed[] = {
            // IMF-fixdate
            "Date: Sun, 06 Dec 2026 07:51:46\r\n",       // no GMT
            "Date: Sun 06 Dec 2026 07:51:46 GMT\r\n",    // no comma
            "Date: Sun, 36 Dez 2026 07:51:46 GMT\r\n",   // no such month
            "Date: , GMT\r\n",                           // nothing between
            "Date: Sun, 06 Dec 2026 25:61:61 GMT\r\n",   // time out of range
            "Date: Mon, 30 Feb 2026 07:51:46 GMT\r\n",   // no such day
            "Date: Sun, 06 Dec 26 07:51:46 GMT\r\n",     // two-digit year without dashes
            "Date: Sun, 06 Dec 99999 07:51:46 GMT\r\n",  // five-digit year
            "Date: Sun, -6 Dec 2026 07:51:46 GMT\r\n",   // negative day
            "Date: Sun, 06 Dec 2026 07:51 GMT\r\n",      // no seconds
            "Date: Sun, 06 Dec 2026 07:51:46.5 GMT\r\n", // fraction
            "Date: Sun, 06 Dec 2026 07:51:46 GMT+8\r\n", // another zone
            "Date: 1765007506\r\n",                      // a number
            // RFC 850
            "Date: Sunday, 06-Dec-26 07:51:46\r\n",      // no GMT
            "Date: Sunday 06-Dec-26 07:51:46 GMT\r\n",   // no comma
            "Date: Sunday, 06-Dez-26 07:51:46 GMT\r\n",  // no such month
            "Date: Sunday, 06-Dec-026 07:51:46 GMT\r\n", // three-digit year
            "Date: Monday, 29-Feb-27 07:51:46 GMT\r\n",  // no such day
            "Date: Sunday, 06-Dec-26 24:00:00 GMT\r\n",  // time out of range
            "Date: Sunday, 06-Dec 26 07:51:46 GMT\r\n",  // dash and blank mixed
            // asctime
            "Date: Sun Dec  6 07:51:46 26\r\n",       // two-digit year
            "Date: Sun, Dec  6 07:51:46 2026\r\n",    // comma
            "Date: Sun Dez  6 07:51:46 2026\r\n",     // no such month
            "Date: Sun Dec 32 07:51:46 2026\r\n",     // no such day
            "Date: Sun Dec  6 07:51 2026\r\n",        // no seconds
            "Date: Sun Dec  6 2026 07:51:46\r\n",     // year before the time
            "Date: Sun Dec  6 07:51:46 2026 GMT\r\n", // a zone it does not have
        };
        // Each malformed header is its own row name, so a failure shows which one it was.
        for (const char *header : malformed)
            QTest::newRow(header) << header << local;
    }

    void clockFromHeaders()
    {
        QFETCH(QString, headers);
        QFETCH(QString, clock);
        // The name is qualified because this slot has the same name. The fixed local time is
        // passed as the fallback.
        QCOMPARE(text(marovi::clockFromHeaders(headers, m_localClock.localNow())), clock);
    }

    // A two-digit year lies less than 50 years before this year or at most
    // 50 after it, by the computer's clock.
    void twoDigitYears_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("date");
        QTest::addColumn<int>("year");
        const QDate y2026(2026, 1, 2);
        QTest::newRow("this year") << y2026 << "Sunday, 06-Dec-26 07:51:46 GMT" << 2026;
        QTest::newRow("this century") << y2026 << "Tuesday, 06-Dec-00 07:51:46 GMT" << 2000;
        QTest::newRow("50 years ahead") << y2026 << "Sunday, 06-Dec-76 07:51:46 GMT" << 2076;
        QTest::newRow("51 years ahead: the past")
            << y2026 << "Sunday, 06-Dec-77 07:51:46 GMT" << 1977;
        QTest::newRow("99") << y2026 << "Sunday, 06-Dec-99 07:51:46 GMT" << 1999;
        const QDate y2099(2099, 6, 1);
        // Counted from 2099, "05" gives 2105, because 2005 would be 94 years back. "49" gives
        // 2149, because 2049 is exactly 50 years back, which is not less than 50. "50" gives 2050,
        // which is 49 years back.
        QTest::newRow("next century") << y2099 << "Sunday, 06-Dec-05 07:51:46 GMT" << 2105;
        QTest::newRow("49 years back") << y2099 << "Sunday, 06-Dec-50 07:51:46 GMT" << 2050;
        QTest::newRow("50 years back: ahead") << y2099 << "Sunday, 06-Dec-49 07:51:46 GMT" << 2149;
    }

    void twoDigitYears()
    {
        QFETCH(QDate, today);
        QFETCH(QString, date);
        QFETCH(int, year);
        // readHttpDate takes only the date text, without the header name, plus the day used to
        // place two-digit years. Only the date and time are checked.
        const std::optional<QDateTime> read = readHttpDate(date, today);
        QVERIFY(read.has_value());
        QCOMPARE(read->date(), QDate(year, 12, 6));
        QCOMPARE(read->time(), QTime(7, 51, 46));
    }

    void syncAsksTheTimeSourceAndSetsTheClock()
    {
        NetworkClock *clock = makeClock();
        QSignalSpy synced(clock, &NetworkClock::synced);
        clock->sync();
        QVERIFY(clock->isSyncing());
        // A sync called while one is under way neither sends a request nor emits a second signal.
        // The single request and the count of one below show this.
        clock->sync(); // under way already: no second request
        QVERIFY(synced.wait(5000));

        QCOMPARE(synced.count(), 1);
        QCOMPARE(synced.first().first().toBool(), true);
        QVERIFY(!clock->isSyncing());
        QCOMPARE(clock->text(), QStringLiteral("2026-12-06 15:51:46"));
        const auto requests = m_timeSource->requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, QByteArray("GET"));
        // The request headers are compared literally.
        QCOMPARE(requests[0].header("If-Modified-Since"), QByteArray("0"));
        QCOMPARE(requests[0].header("Cache-Control"), QByteArray("no-cache"));
        QCOMPARE(requests[0].header("Connection"), QByteArray("close"));
        QCOMPARE(requests[0].path, QByteArray("/time"));
    }

    void syncTakesAnyStatusWithADate()
    {
        // A 404 answer that carries a Date header still sets the clock.
        m_timeSource->setResponse(
            "/time", ScriptedResponse::text("gone", 404).withHeader("Date", kNetworkDate));
        NetworkClock *clock = makeClock();
        QSignalSpy synced(clock, &NetworkClock::synced);
        clock->sync();
        QVERIFY(synced.wait(5000));
        QCOMPARE(clock->text(), QStringLiteral("2026-12-06 15:51:46"));
    }

    void syncDoesNotWaitForTheBody()
    {
        auto slowBody = dated(kNetworkDate);
        slowBody.body = QByteArray(20, 'x');
        slowBody.trickleBytes = 1;
        // Twenty bytes at one byte per 200 ms take about four seconds, far past the limit. The
        // clock is still set with true, so the sync ends on the headers alone.
        slowBody.trickleIntervalMs = 200; // far beyond the 300 ms limit
        m_timeSource->setResponse("/time", slowBody);
        NetworkClock *clock = makeClock();
        QSignalSpy synced(clock, &NetworkClock::synced);
        clock->sync();
        QVERIFY(synced.wait(5000));
        QCOMPARE(synced.first().first().toBool(), true);
        QCOMPARE(clock->text(), QStringLiteral("2026-12-06 15:51:46"));
    }

    // The clock waits as long as every other request: a time source that
    // takes six seconds still sets it.
    void slowTimeSourceSetsTheClock()
    {
        // The default limit is 9999 ms. A six-second delay stays under it, and the spy waits 12 s
        // to leave room for it.
        QCOMPARE(NetworkClockOptions().requestLimit, kResponseWaitLimit);
        QCOMPARE(kResponseWaitLimit, 9999ms);
        auto slow = dated(kNetworkDate);
        slow.delayMs = 6000;
        m_timeSource->setResponse("/time", slow);
        NetworkClock *clock = makeClock(NetworkClockOptions());
        QSignalSpy synced(clock, &NetworkClock::synced);
        clock->sync();
        QVERIFY(synced.wait(12000));
        QCOMPARE(synced.first().first().toBool(), true);
        QCOMPARE(clock->text(), QStringLiteral("2026-12-06 15:51:46"));
        // A successful sync leaves no retry planned.
        QCOMPARE(clock->setRetryPause(), 0ms);
    }

    void syncWithoutAnswerKeepsTheClock_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("silent server") << true;
        QTest::newRow("refused connection") << false;
    }

    void syncWithoutAnswerKeepsTheClock()
    {
        QFETCH(bool, silent);
        NetworkClock *clock = makeClock();
        QVERIFY(setClock(QStringLiteral("2026-12-06 15:51:46")));
        // A silent server holds its answer for 5000 ms. For a refused connection the server is
        // destroyed, so the port no longer listens.
        if (silent)
            m_timeSource->setResponse("/time", ScriptedResponse::silence(5000));
        else
            m_timeSource.reset(); // nothing listens there any more

        QSignalSpy synced(clock, &NetworkClock::synced);
        QElapsedTimer elapsed;
        elapsed.start();
        clock->sync();
        QVERIFY(synced.wait(5000));
        // The spy allows 5 s, but the signal must come within 2 s, so it is the 300 ms limit that
        // ends the try.
        QVERIFY(elapsed.elapsed() < 2000); // bounded by the 300 ms limit
        QCOMPARE(synced.first().first().toBool(), false);
        QCOMPARE(clock->text(), QStringLiteral("2026-12-06 15:51:46"));
        // A clock once set is not asked again before the next refresh.
        QCOMPARE(clock->setRetryPause(), 0ms);
    }

    void tickAdvancesTheClock_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("second") << "2026-12-06 15:51:46"
                                << "2026-12-06 15:51:47";
        QTest::newRow("midnight") << "2026-12-06 23:59:59"
                                  << "2026-12-07 00:00:00";
        QTest::newRow("year end") << "2029-12-31 23:59:59"
                                  << "2030-01-01 00:00:00";
        QTest::newRow("leap day") << "2028-02-28 23:59:59"
                                  << "2028-02-29 00:00:00";
        // A time source that says the year 507: the clock still runs.
        QTest::newRow("three-digit year") << "507-12-31 23:59:59"
                                          << "508-01-01 00:00:00";
    }

    void tickAdvancesTheClock()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        NetworkClock *clock = makeClock();
        QVERIFY(setClock(before));
        // tick moves the clock forward by one second without asking the server: the request count
        // stays at the one sync made by setClock.
        clock->tick();
        QCOMPARE(clock->text(), after);
        QCOMPARE(m_timeSource->requestCount(), 1); // the sync that set the clock
    }

    void tickLeavesAClockNeverSetUnset()
    {
        NetworkClock *clock = makeClock();
        clock->tick();
        clock->tick();
        // A clock that was never set stays without a value after ticks, and it sends no request.
        QVERIFY(!clock->now());
        QVERIFY(clock->text().isEmpty());
        QCOMPARE(m_timeSource->requestCount(), 0);
    }

    // While the clock has never been set, an unanswered sync is tried again
    // by itself after a pause that grows; once set, it waits for the next
    // refresh.
    void clockNeverSetIsAskedAgain_data()
    {
        // Each try is answered or not; the pause planned after it.
        QTest::addColumn<int>("firstPause");
        QTest::addColumn<int>("longestPause");
        QTest::addColumn<QList<bool>>("answered");
        QTest::addColumn<QList<int>>("pauses");
        // The pause doubles from the first one: 100, 200, 400, 800. In the capped row, 400 is cut
        // to the longest pause, 250. Once a try is answered the pause is 0, and a later unanswered
        // try keeps it at 0 because the clock is now set.
        QTest::newRow("doubles") << 100 << 10000 << QList<bool>{false, false, false, false}
                                 << QList<int>{100, 200, 400, 800};
        QTest::newRow("capped at the longest")
            << 100 << 250 << QList<bool>{false, false, false, false}
            << QList<int>{100, 200, 250, 250};
        QTest::newRow("ended by an answer")
            << 100 << 10000 << QList<bool>{false, false, true, false} << QList<int>{100, 200, 0, 0};
    }

    void clockNeverSetIsAskedAgain()
    {
        QFETCH(int, firstPause);
        QFETCH(int, longestPause);
        QFETCH(QList<bool>, answered);
        QFETCH(QList<int>, pauses);
        NetworkClockOptions options;
        options.requestLimit = 100ms;
        options.firstRetry = std::chrono::milliseconds(firstPause);
        options.longestRetry = std::chrono::milliseconds(longestPause);
        NetworkClock *clock = makeClock(options);
        QSignalSpy synced(clock, &NetworkClock::synced);

        // Silence lasts 1000 ms, past the 100 ms limit, so each unanswered try ends by timing out.
        // The spy's wait also catches the automatic retry that comes after the planned pause.
        for (int i = 0; i < pauses.size(); ++i) {
            m_timeSource->setResponse("/time", answered[i] ? dated(kNetworkDate)
                                                           : ScriptedResponse::silence(1000));
            // The first try, and any after an answer, is asked for; the
            // others come by themselves after the pause.
            if (i == 0 || pauses[i - 1] == 0)
                clock->sync();
            QVERIFY(synced.wait(5000));
            QCOMPARE(synced.count(), i + 1);
            QCOMPARE(synced.last().first().toBool(), answered[i]);
            QCOMPARE(clock->setRetryPause(), std::chrono::milliseconds(pauses[i]));
        }
        // One request reached the server for each try, which shows that the automatic retries
        // really ask the server again.
        QCOMPARE(m_timeSource->requestCount(), int(pauses.size()));
        // The default first pause of the real clock is 10 s.
        QCOMPARE(kFirstClockRetry, 10000ms);
    }
};

QTEST_GUILESS_MAIN(NetworkClockTest)
#include "tst_networkclock.moc"
