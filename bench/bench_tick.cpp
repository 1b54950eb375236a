// Figure for the one-second tick: the median time of one tick against a real
// page that defines the globals (two reads in one page call, the filter and
// one write of the export box), beside the median of a bare runJavaScript
// round trip to the same page, measured alternately in one run
// (goal: the tick under 5 ms). The page comes from a local server and is
// opened as the client opens the plan page, so that it is the plan site
// whose numbers are exported.
//
// Usage: bench_tick [samples]   (default 500 samples of each)

#include "app/mainwindow.h"
#include "export/exporttextbox.h"
#include "export/exportticker.h"
#include "page/mainweb.h"
#include "page/webengine.h"
#include "settings/appconfig.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Runs the event loop until `done` is called or ten seconds pass.
template <typename Start>
bool waitFor(Start start)
{
    QEventLoop loop;
    bool finished = false;
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    start([&] {
        finished = true;
        loop.quit();
    });
    if (!finished)
        loop.exec();
    return finished;
}

} // namespace

int main(int argc, char **argv)
{
    marovi::prepareWebEngine();
    QApplication app(argc, argv);
    const int samples = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;

    // Nothing answers at these addresses; the tick never reaches them here.
    marovi::AppConfig config = marovi::AppConfig::load(QDir::tempPath());
    config.serviceBaseUrl = QStringLiteral("http://127.0.0.1:9/");
    config.timeSourceUrl = QStringLiteral("http://127.0.0.1:9/");
    marovi::MainWindowOptions options;
    options.endProcess = [] {};
    // Not started: no ticker of its own and no service request, so that
    // only the ticks below run.
    marovi::MainWindow window(config, options);
    window.show();
    window.browser()->show();
    marovi::ExportTextBox *outplan = window.exportBox();

    // The plan page, from a server on this machine. The numbers change at
    // every read, so every tick rewrites the box.
    httplib::Server server;
    server.Get("/plan", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("<!doctype html><meta charset=\"utf-8\"><script>"
                             "var tzIss = '20170508-012期', n = 0;"
                             "Object.defineProperty(window, 'tzNums', {get: function () {"
                             " return '01 02 03 04 05 ' + (++n); }});</script>plan",
                             "text/html; charset=utf-8");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        std::fprintf(stderr, "no port for the plan page\n");
        return 1;
    }
    std::thread serving([&server] { server.listen_after_bind(); });
    struct StopServer {
        httplib::Server &server;
        std::thread &thread;
        ~StopServer()
        {
            server.stop();
            thread.join();
        }
    } stopServer{server, serving};

    QWebEnginePage *page = window.browser()->page();
    const bool loaded = waitFor([&](auto done) {
        QObject::connect(page, &QWebEnginePage::loadFinished, page, done);
        window.browser()->navigate(QStringLiteral("http://127.0.0.1:%1/plan").arg(port));
    });
    if (!loaded) {
        std::fprintf(stderr, "the page did not load\n");
        return 1;
    }

    std::vector<double> ticks, roundTrips;
    QElapsedTimer timer;
    for (int i = 0; i < samples; ++i) {
        timer.start();
        const bool ticked = waitFor([&](auto done) {
            QObject::connect(outplan, &QPlainTextEdit::textChanged, outplan, done,
                             Qt::SingleShotConnection);
            window.ticker()->tick();
        });
        ticks.push_back(double(timer.nsecsElapsed()) / 1e6);

        timer.start();
        const bool answered = waitFor([&](auto done) {
            page->runJavaScript(QStringLiteral("1"), [done](const QVariant &) { done(); });
        });
        roundTrips.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!ticked || !answered) {
            std::fprintf(stderr, "the page stopped answering\n");
            return 1;
        }
    }
    const double tick = median(ticks);
    const double bare = median(roundTrips);
    std::printf("tick with a real page (two reads, filter, one write), median of %d: %.3f ms "
                "(goal under 5 ms)\n",
                samples, tick);
    std::printf("bare runJavaScript round trip, median of %d:                 %.3f ms\n", samples,
                bare);
    std::printf("ratio tick / bare round trip: %.2f\n", bare > 0 ? tick / bare : 0.0);
    std::printf("last export: %s\n", qPrintable(outplan->text().toHtmlEscaped()));
    return 0;
}
