// Figures for the whole client, each beside a bare QWebEngineView program
// showing the same plan page, measured in the same run:
//   bench_client startup [runs]   time from process start until the window
//                                 is on screen (goal: at most 1.5 times bare);
//   bench_client memory [seconds] proportional set size of the whole process
//                                 tree after 60 s on the plan page (goal: at
//                                 most 1.15 times bare);
//   bench_client soak [minutes]   30 minutes of ticks on the live plan page:
//                                 growth of the set size from minute 5 to the
//                                 end (goal: under 5 MB), beside a bare view
//                                 of the same page running alongside, and
//                                 ticks whose page read was skipped after the
//                                 first minute (goal: none).
//   bench_client faults [minutes]  20 minutes on the live plan page with a
//                                 fault every two minutes, in turn: the
//                                 page's renderer killed, the service
//                                 stopped for 60 s, the time source stopped
//                                 for 60 s; for each fault the seconds during
//                                 which the export held numbers older than
//                                 3 s (goal: 0) and the seconds from the end
//                                 of the fault until the export is live
//                                 again (goal: at most 30).
// The reference vendor service runs in a process of its own, with an account
// made for the run.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString kAccount = QStringLiteral("bench");
const QString kPassword = QStringLiteral("bench-pass");

quint16 freePort()
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost) ? server.serverPort() : 0;
}

// Waits in the event loop for at most `ms` or until `done` holds.
template <typename Done>
bool waitUntil(int ms, Done done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

QByteArray get(const QString &url)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
    waitUntil(10000, [reply] { return reply->isFinished(); });
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
}

// Proportional set size, in KiB, of the process and all its descendants.
qint64 treePss(qint64 root)
{
    QList<qint64> pids{root};
    for (int i = 0; i < pids.size(); ++i) {
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const qint64 pid = entry.toLongLong(&number);
            if (!number || pids.contains(pid))
                continue;
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = stat.readAll();
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields[1].toLongLong() == pids[i])
                pids.append(pid);
        }
    }
    qint64 total = 0;
    for (qint64 pid : pids) {
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : rollup.readAll().split('\n')) {
            if (line.startsWith("Pss:"))
                total += line.mid(4).trimmed().split(' ').first().toLongLong();
        }
    }
    return total;
}

// One vendor service process, which can be stopped and started again on
// the same port with the same data.
class ServiceProcess
{
public:
    ~ServiceProcess() { stop(); }

    bool start()
    {
        if (m_port == 0)
            m_port = freePort();
        m_process.start(QStringLiteral(VENDOR_SERVICE),
                        {QStringLiteral("--port"), QString::number(m_port),
                         QStringLiteral("--data"), m_data.path()});
        return m_process.waitForStarted() &&
               waitUntil(10000, [this] { return !get(url() + QStringLiteral("plan")).isEmpty(); });
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished();
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }

private:
    QTemporaryDir m_data;
    QProcess m_process;
    quint16 m_port = 0;
};

class Bench
{
public:
    bool startService()
    {
        if (!m_service.start())
            return false;
        m_url = m_service.url();
        const QByteArray answer =
            get(m_url + QStringLiteral("spcenter/taviksso.php?a=reg&u=%1&p=%2&pt=js&s=player&code=c"
                                       "&mac=00:11:22:33:44:55&hash=H&e=bench@example.cn")
                            .arg(kAccount, kPassword));
        return answer.contains("ok");
    }

    ServiceProcess &service() { return m_service; }
    QString url() const { return m_url; }

    QString planUrl() const
    {
        return m_url + QStringLiteral("plan?u=%1&p=%2").arg(kAccount, kPassword);
    }

    QStringList hostArguments(bool client) const
    {
        if (client)
            return {QStringLiteral("client"), m_url, kAccount, kPassword};
        return {QStringLiteral("bare"), planUrl()};
    }

    // Starts a host and waits for its window; the milliseconds from the
    // start, or -1.
    qint64 startHost(QProcess &host, bool client, const QStringList &arguments = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        host.setProcessEnvironment(env);
        host.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        host.start(QStringLiteral(BENCH_HOST),
                   arguments.isEmpty() ? hostArguments(client) : arguments);
        if (!waitUntil(30000, [&host] { return host.canReadLine(); }))
            return -1;
        const qint64 elapsed = timer.elapsed();
        return host.readLine().trimmed() == "exposed" ? elapsed : -1;
    }

    static void stop(QProcess &host)
    {
        host.terminate();
        if (!host.waitForFinished(5000))
            host.kill();
        host.waitForFinished();
    }

private:
    ServiceProcess m_service;
    QString m_url;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

int startup(Bench &bench, int runs)
{
    std::vector<double> client, bare;
    for (int i = 0; i < runs; ++i) {
        for (bool isClient : {true, false}) {
            QProcess host;
            const qint64 ms = bench.startHost(host, isClient);
            Bench::stop(host);
            if (ms < 0) {
                std::fprintf(stderr, "the %s window did not show\n", isClient ? "client" : "bare");
                return 1;
            }
            (isClient ? client : bare).push_back(double(ms));
        }
    }
    const double c = median(client), b = median(bare);
    std::printf("start-up until the window is shown, median of %d: client %.0f ms, bare "
                "QWebEngineView %.0f ms, ratio %.2f (goal at most 1.5)\n",
                runs, c, b, c / b);
    return 0;
}

int memory(Bench &bench, int seconds)
{
    qint64 pss[2] = {0, 0};
    for (bool isClient : {true, false}) {
        QProcess host;
        if (bench.startHost(host, isClient) < 0)
            return 1;
        waitUntil(seconds * 1000, [] { return false; });
        pss[isClient ? 0 : 1] = treePss(host.processId());
        Bench::stop(host);
    }
    std::printf("memory after %d s on the plan page (PSS of the process tree): client %.1f MiB, "
                "bare QWebEngineView %.1f MiB, ratio %.2f (goal at most 1.15)\n",
                seconds, pss[0] / 1024.0, pss[1] / 1024.0, double(pss[0]) / double(pss[1]));
    return 0;
}

int soak(Bench &bench, int minutes)
{
    // The client and the bare view side by side, for the same minutes.
    QProcess hosts[2];
    for (bool isClient : {true, false}) {
        if (bench.startHost(hosts[isClient ? 0 : 1], isClient) < 0)
            return 1;
    }
    const int early = std::min(5, minutes - 1);
    qint64 pssEarly[2] = {0, 0}, pssEnd[2] = {0, 0};
    int skippedFirst = 0, skippedAfterFirst = 0, withNumbers = 0;
    for (int minute = 1; minute <= minutes; ++minute) {
        for (int h = 0; h < 2; ++h) {
            QProcess &host = hosts[h];
            if (!waitUntil(70000, [&host] { return host.canReadLine(); }))
                return 1;
            const QList<QByteArray> fields = host.readLine().trimmed().split(' ');
            if (h == 0) {
                const int skipped = fields.value(3).toInt();
                if (minute == 1)
                    skippedFirst = skipped;
                skippedAfterFirst = skipped - skippedFirst;
                withNumbers += fields.value(5) == "numbers";
            }
            if (minute == early)
                pssEarly[h] = treePss(host.processId());
            if (minute == minutes)
                pssEnd[h] = treePss(host.processId());
        }
    }
    for (QProcess &host : hosts)
        Bench::stop(host);
    const double growth = (pssEnd[0] - pssEarly[0]) / 1024.0;
    const double bareGrowth = (pssEnd[1] - pssEarly[1]) / 1024.0;
    std::printf("soak of %d minutes, PSS of the process tree from minute %d to the end: client "
                "%.1f -> %.1f MiB, growth %.2f MiB (goal under 5); bare QWebEngineView on the same "
                "page %.1f -> %.1f MiB, growth %.2f MiB; client growth beyond the bare view's "
                "%.2f MiB\n",
                minutes, early, pssEarly[0] / 1024.0, pssEnd[0] / 1024.0, growth,
                pssEarly[1] / 1024.0, pssEnd[1] / 1024.0, bareGrowth, growth - bareGrowth);
    std::printf("soak: page reads skipped after the first minute: %d (goal 0); minutes ending "
                "with bet numbers exported: %d of %d\n",
                skippedAfterFirst, withNumbers, minutes);
    return 0;
}

int faults(Bench &bench, int minutes)
{
    ServiceProcess timeSource;
    if (!timeSource.start()) {
        std::fprintf(stderr, "the time source did not start\n");
        return 1;
    }
    QProcess host;
    if (bench.startHost(
            host, true,
            {QStringLiteral("faults"), bench.url(), kAccount, kPassword, timeSource.url()}) < 0)
        return 1;

    // The host's state of each second, as it arrives.
    QElapsedTimer clock;
    clock.start();
    std::vector<std::pair<qint64, QByteArray>> states;
    const auto readStates = [&] {
        while (host.canReadLine()) {
            const QList<QByteArray> fields = host.readLine().trimmed().split(' ');
            if (fields.value(0) == "state")
                states.emplace_back(clock.elapsed(), fields.value(1));
        }
        return false;
    };
    if (!waitUntil(120000, [&] {
            readStates();
            return !states.empty() && states.back().second == "live";
        })) {
        std::fprintf(stderr, "the export never went live\n");
        return 1;
    }

    struct Fault {
        const char *kind;
        qint64 start = 0;
        qint64 end = 0;
    };
    std::vector<Fault> faults;
    const qint64 began = clock.elapsed();
    const qint64 period = 120000;
    const qint64 outage = 60000;
    const qint64 total = qint64(minutes) * 60000;
    const char *kinds[] = {"renderer killed", "service stopped 60 s", "time source stopped 60 s"};
    // Each fault leaves at least half a minute after its end to see the
    // export live again.
    for (qint64 at = period; at + outage + 30000 <= total; at += period) {
        waitUntil(int(began + at - clock.elapsed()), readStates);
        Fault fault{kinds[faults.size() % 3], clock.elapsed(), clock.elapsed()};
        if (faults.size() % 3 == 0) {
            host.write("kill-renderer\n");
        } else {
            ServiceProcess &stopped = faults.size() % 3 == 1 ? bench.service() : timeSource;
            stopped.stop();
            waitUntil(int(outage), readStates);
            if (!stopped.start()) {
                std::fprintf(stderr, "a service did not start again\n");
                return 1;
            }
            fault.end = clock.elapsed();
        }
        faults.push_back(fault);
    }
    waitUntil(int(began + total - clock.elapsed()), readStates);
    Bench::stop(host);

    bool met = true;
    for (std::size_t i = 0; i < faults.size(); ++i) {
        const Fault &fault = faults[i];
        const qint64 until = i + 1 < faults.size() ? faults[i + 1].start : clock.elapsed();
        int stale = 0;
        qint64 liveAgain = -1;
        for (const auto &[at, state] : states) {
            if (at >= fault.start && at < until && state == "stale")
                ++stale;
            if (liveAgain < 0 && at >= fault.end && state == "live")
                liveAgain = at - fault.end;
        }
        met = met && stale == 0 && liveAgain >= 0 && liveAgain <= 30000;
        std::printf("fault %zu at %lld s, %s: %d s of numbers older than 3 s (goal 0); live again "
                    "%s after its end (goal at most 30 s)\n",
                    i + 1, (long long)((fault.start - began) / 1000), fault.kind, stale,
                    liveAgain < 0
                        ? "never"
                        : qPrintable(QStringLiteral("%1 s").arg(liveAgain / 1000.0, 0, 'f', 1)));
    }
    std::printf("faults: %s\n", met ? "every goal met" : "a goal not met");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    Bench bench;
    if (!bench.startService()) {
        std::fprintf(stderr, "the vendor service did not start\n");
        return 1;
    }
    if (mode == QLatin1String("startup"))
        return startup(bench, args.value(2, QStringLiteral("5")).toInt());
    if (mode == QLatin1String("memory"))
        return memory(bench, args.value(2, QStringLiteral("60")).toInt());
    if (mode == QLatin1String("faults"))
        return faults(bench, std::max(3, args.value(2, QStringLiteral("20")).toInt()));
    if (mode == QLatin1String("soak"))
        return soak(bench, std::max(2, args.value(2, QStringLiteral("30")).toInt()));
    std::fprintf(stderr, "usage: bench_client startup|memory|soak|faults [count]\n");
    return 2;
}
