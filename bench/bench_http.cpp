// Figures for the HTTP exchanges:
//  1. CPU used by the whole process while a GET exchange waits the full
//     9,999 ms for a server that accepts the connection but never answers
//     (goal: under 1 % of one core);
//  2. median time of a GET exchange against a plain QNetworkAccessManager GET
//     of the same URL, for an immediate 200 reply on loopback, measured
//     alternately in one run (goal: within 1 ms);
//  3. 1000 GET exchanges against the curl command fetching the same URL 1000
//     times in one process, a new connection each time: the time per fetch
//     of both (curl's start included, once per 1000), and their ratio in
//     the median of three rounds (goal: at most 1.3);
//  4. GET exchanges (the real 9,999 ms limit) against a server that sends a
//     status line and then header lines without end: the CPU time of each
//     until it is cut off (goal: under 50 ms) and the memory growth over 20
//     of them (goal: none), then the CPU over the rest of 30 s (goal: under
//     1 % of one core, no growth).
// Each exchange is waited for in a local event loop here, as a benchmark
// program may; the client itself never waits.
// The answering server runs in a child process, so that its work does not
// count as the client's; the silent server is a listening socket that never
// accepts, whose connections the kernel completes by itself.
//
// Usage: bench_http [samples]   (default 2000 samples of each GET)

#include "net/httpexchange.h"
#include "processusage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTimer>

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using marovi::bench::cpuSeconds;

// Runs `serve` in a child process that ends with this one. `serve` binds a
// port on 127.0.0.1, hands it to `report` and then serves for ever; returns
// that port, or -1.
template <typename Serve>
int startChildServer(pid_t &child, Serve serve)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(pipeFds[0]);
        serve([&pipeFds](int port) {
            if (write(pipeFds[1], &port, sizeof port) != sizeof port || port < 0)
                _exit(1);
            close(pipeFds[1]);
        });
        _exit(0);
    }
    close(pipeFds[1]);
    int port = -1;
    if (read(pipeFds[0], &port, sizeof port) != sizeof port)
        port = -1;
    close(pipeFds[0]);
    return port;
}

// Starts the answering server in a child process; returns its port.
int startAnsweringServer(pid_t &child)
{
    return startChildServer(child, [](const auto &report) {
        httplib::Server server;
        server.set_keep_alive_max_count(1000000);
        // As web servers do for keep-alive connections: without it, Nagle's
        // algorithm on the server and the client's delayed ACK hold some
        // replies for 40 ms, on one connection or the other, at random.
        server.set_tcp_nodelay(true);
        server.Get("/plan", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("01,02,03,04,05", "text/plain; charset=utf-8");
        });
        report(server.bind_to_any_port("127.0.0.1"));
        server.listen_after_bind();
    });
}

// Starts, in a child process, a server that answers every connection with a
// status line and then header lines without end, as fast as the connection
// takes them; returns its port.
int startFloodServer(pid_t &child)
{
    return startChildServer(child, [](const auto &report) {
        signal(SIGPIPE, SIG_IGN);
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        int port = -1;
        if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
            listen(fd, 16) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        report(port);
        std::string lines;
        while (lines.size() < 65536)
            lines += "X-Flood: 0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijkl\r\n";
        for (;;) {
            const int connection = accept(fd, nullptr, nullptr);
            if (connection < 0)
                continue;
            const char status[] = "HTTP/1.1 200 OK\r\n";
            bool open = write(connection, status, sizeof status - 1) > 0;
            while (open)
                open = write(connection, lines.data(), lines.size()) > 0;
            close(connection);
        }
    });
}

// Resident memory of the process, in MiB.
double residentMiB()
{
    return double(marovi::bench::residentKib()) / 1024.0;
}

// A listening socket on 127.0.0.1 that never accepts; returns its port.
int startSilentListener(int &fd)
{
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(fd, 16) != 0)
        return -1;
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    return ntohs(address.sin_port);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

QString plainGet(QNetworkAccessManager &manager, const QUrl &url)
{
    QNetworkReply *reply = manager.get(QNetworkRequest(url));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const QString text = QString::fromUtf8(reply->readAll());
    delete reply;
    return text;
}

// One GET exchange, waited for until it reports.
marovi::HttpResult exchange(marovi::HttpClient &client, const QString &url)
{
    marovi::HttpResult result;
    QEventLoop loop;
    client.send(marovi::HttpRequest::get(url), &loop, [&](const marovi::HttpResult &reported) {
        result = reported;
        loop.quit();
    });
    loop.exec();
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    const int samples = argc > 1 ? std::max(10, atoi(argv[1])) : 2000;

    // Fork before any thread exists.
    pid_t child = -1;
    const int port = startAnsweringServer(child);
    if (port <= 0) {
        std::fprintf(stderr, "could not start the answering server\n");
        return 1;
    }
    int silentFd = -1;
    const int silentPort = startSilentListener(silentFd);
    pid_t floodChild = -1;
    const int floodPort = startFloodServer(floodChild);
    if (floodPort <= 0) {
        std::fprintf(stderr, "could not start the flooding server\n");
        return 1;
    }

    QCoreApplication app(argc, argv);
    marovi::HttpClient client;
    int failures = 0;

    // 1. CPU during a full wait without a reply.
    {
        const QString url = QStringLiteral("http://127.0.0.1:%1/silent").arg(silentPort);
        const double processBefore = cpuSeconds(RUSAGE_SELF);
        const double threadBefore = cpuSeconds(RUSAGE_THREAD);
        QElapsedTimer clock;
        clock.start();
        const QString text = exchange(client, url).body;
        const double wall = double(clock.nsecsElapsed()) / 1e9;
        const double process = cpuSeconds(RUSAGE_SELF) - processBefore;
        const double thread = cpuSeconds(RUSAGE_THREAD) - threadBefore;
        const double share = 100.0 * process / wall;
        const bool ok = share < 1.0 && text.isEmpty() && wall >= 9.999;
        failures += ok ? 0 : 1;
        std::printf("no reply for the whole limit: waited %.3f s, process CPU %.1f ms "
                    "(UI thread %.1f ms) = %.3f %% of one core (goal < 1 %%) %s\n",
                    wall, process * 1000, thread * 1000, share, ok ? "PASS" : "FAIL");
    }

    // 2. Immediate 200 reply: a GET exchange against a plain QNAM GET.
    {
        const QString url = QStringLiteral("http://127.0.0.1:%1/plan").arg(port);
        const QUrl qurl(url);
        QNetworkAccessManager manager;
        for (int i = 0; i < 100; ++i) { // warm both connections up
            plainGet(manager, qurl);
            exchange(client, url);
        }
        std::vector<double> plainMs;
        std::vector<double> oursMs;
        plainMs.reserve(std::size_t(samples));
        oursMs.reserve(std::size_t(samples));
        QElapsedTimer clock;
        bool allOk = true;
        for (int i = 0; i < samples; ++i) {
            clock.start();
            const QString a = plainGet(manager, qurl);
            plainMs.push_back(double(clock.nsecsElapsed()) / 1e6);
            clock.start();
            const QString b = exchange(client, url).body;
            oursMs.push_back(double(clock.nsecsElapsed()) / 1e6);
            allOk = allOk && a == b && !b.isEmpty();
        }
        const double plainMedian = median(plainMs);
        const double oursMedian = median(oursMs);
        const double difference = oursMedian - plainMedian;
        const bool ok = allOk && difference <= 1.0;
        failures += ok ? 0 : 1;
        std::printf("immediate 200 on loopback, %d samples each: exchange median %.3f ms "
                    "(p90 %.3f), plain QNetworkAccessManager GET median %.3f ms (p90 %.3f), "
                    "difference %+.3f ms (goal <= 1 ms) %s\n",
                    samples, oursMedian, percentile(oursMs, 0.9), plainMedian,
                    percentile(plainMs, 0.9), difference, ok ? "PASS" : "FAIL");
    }

    // 3. The same URL fetched 1000 times by curl in one process, a new
    //    connection each time, then by 1000 exchanges: the time per fetch of
    //    both. Three rounds, so that a passing load of the machine shows; the
    //    figure is the median round.
    {
        const QString url = QStringLiteral("http://127.0.0.1:%1/plan").arg(port);
        constexpr int kFetches = 1000;
        constexpr int kRounds = 3;
        QStringList arguments{QStringLiteral("-s"), QStringLiteral("-H"),
                              QStringLiteral("Connection: close")};
        for (int i = 0; i < kFetches; ++i)
            arguments << QStringLiteral("-o") << QStringLiteral("/dev/null") << url;
        std::vector<double> curlMs;
        std::vector<double> oursMs;
        std::vector<double> ratios;
        std::vector<double> oursEach;
        bool ran = true;
        bool allOk = true;
        QElapsedTimer clock;
        for (int round = 0; round < kRounds; ++round) {
            QProcess curl;
            clock.start();
            curl.start(QStringLiteral("curl"), arguments);
            ran = curl.waitForFinished(120000) && curl.exitCode() == 0 && ran;
            curlMs.push_back(double(clock.nsecsElapsed()) / 1e6 / kFetches);
            QElapsedTimer total;
            total.start();
            for (int i = 0; i < kFetches; ++i) {
                clock.start();
                allOk = exchange(client, url).body == QLatin1String("01,02,03,04,05") && allOk;
                oursEach.push_back(double(clock.nsecsElapsed()) / 1e6);
            }
            oursMs.push_back(double(total.nsecsElapsed()) / 1e6 / kFetches);
            ratios.push_back(oursMs.back() / curlMs.back());
        }
        const double ratio = median(ratios);
        const bool ok = ran && allOk && ratio <= 1.3;
        failures += ok ? 0 : 1;
        std::printf("1000 fetches, a new connection each, %d rounds: exchange %.3f ms per fetch "
                    "(each: median %.3f, p99 %.3f, max %.3f ms), curl command %.3f ms per fetch, "
                    "ratio %.2f (rounds %.2f %.2f %.2f; goal <= 1.3) %s%s\n",
                    kRounds, median(oursMs), median(oursEach), percentile(oursEach, 0.99),
                    *std::max_element(oursEach.begin(), oursEach.end()), median(curlMs), ratio,
                    ratios[0], ratios[1], ratios[2], ok ? "PASS" : "FAIL",
                    ran ? "" : " (curl FAILED)");
    }

    // 4. Header lines without end: each exchange is cut off as its headers
    //    pass 64 KiB; then nothing goes on costing time.
    {
        constexpr int kFloods = 20;
        constexpr double kFloodSeconds = 30.0;
        const QString url = QStringLiteral("http://127.0.0.1:%1/flood").arg(floodPort);
        exchange(client, url); // warms the allocator up
        const double memoryBefore = residentMiB();
        QElapsedTimer clock;
        clock.start();
        double worstCpu = 0;
        double worstWall = 0;
        double totalCpu = 0;
        bool allCutOff = true;
        for (int i = 0; i < kFloods; ++i) {
            const double cpuBefore = cpuSeconds(RUSAGE_SELF);
            QElapsedTimer one;
            one.start();
            const marovi::HttpResult result = exchange(client, url);
            const double cpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;
            worstCpu = std::max(worstCpu, cpu);
            worstWall = std::max(worstWall, double(one.nsecsElapsed()) / 1e9);
            totalCpu += cpu;
            allCutOff = allCutOff && result.outcome == marovi::HttpOutcome::Failed;
        }
        const double growth = residentMiB() - memoryBefore;
        const bool cutOk = allCutOff && worstCpu < 0.050 && growth < 0.5;
        failures += cutOk ? 0 : 1;
        std::printf("header lines without end, %d requests: each cut off within %.1f ms, CPU "
                    "until then %.2f ms on average, %.2f ms at most (goal < 50 ms), memory "
                    "%+.2f MiB over all of them (goal: no growth) %s\n",
                    kFloods, worstWall * 1000, totalCpu * 1000 / kFloods, worstCpu * 1000, growth,
                    cutOk ? "PASS" : "FAIL");

        const double cpuAfterStart = cpuSeconds(RUSAGE_SELF);
        const double memoryAfterStart = residentMiB();
        const double afterStart = double(clock.nsecsElapsed()) / 1e9;
        QEventLoop loop;
        QTimer::singleShot(std::max(0, int((kFloodSeconds - afterStart) * 1000)), &loop,
                           &QEventLoop::quit);
        loop.exec();
        const double afterWall = double(clock.nsecsElapsed()) / 1e9 - afterStart;
        const double cpuAfter = cpuSeconds(RUSAGE_SELF) - cpuAfterStart;
        const double afterGrowth = residentMiB() - memoryAfterStart;
        const double share = 100.0 * cpuAfter / afterWall;
        const bool afterOk = share < 1.0 && afterGrowth < 0.5;
        failures += afterOk ? 0 : 1;
        std::printf("after the cut-offs (%.1f s): %.3f CPU s = %.3f %% of one core (goal < 1 %%), "
                    "memory %+.2f MiB (goal: no growth) %s\n",
                    afterWall, cpuAfter, share, afterGrowth, afterOk ? "PASS" : "FAIL");
    }

    close(silentFd);
    kill(floodChild, SIGTERM);
    waitpid(floodChild, nullptr, 0);
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    return failures == 0 ? 0 : 1;
}
