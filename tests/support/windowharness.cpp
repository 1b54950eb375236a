#include "support/windowharness.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

namespace marovi::test {

WindowHarness::WindowHarness()
{
    QDir(m_folder.path()).mkdir(QStringLiteral("cfg"));
    m_server.setResponse("//spcenter/caieventhandle.php",
                         ScriptedResponse::text(R"({"annouce":"公告"})"));
    m_server.setResponse(
        "/time", ScriptedResponse::text("").withHeader("Date", "Sun, 06 Dec 2026 07:51:46 GMT"));
}

QString WindowHarness::settingsPath() const
{
    return m_folder.filePath(QStringLiteral("cfg/cfg.ini"));
}

AppConfig WindowHarness::config() const
{
    AppConfig config = AppConfig::load(m_folder.path());
    config.serviceBaseUrl = m_server.url(QStringLiteral("/"));
    config.timeSourceUrl = m_server.url(QStringLiteral("/time"));
    return config;
}

MainWindowOptions WindowHarness::options()
{
    MainWindowOptions options;
    options.messages = &boxes;
    options.notifier = &notifier;
    options.exportBus = &exportBus;
    options.responseLimit = responseLimit;
    options.startupDelay = startupDelay;
    options.tickPeriod = tickPeriod;
    options.firstServiceRetry = firstServiceRetry;
    options.clock = clock;
    options.reloadPauses = reloadPauses;
    options.endProcess = [this] { ++ended; };
    return options;
}

std::unique_ptr<MainWindow> WindowHarness::makeWindow(PageScript *page)
{
    MainWindowOptions windowOptions = options();
    windowOptions.pageScript = page;
    return std::make_unique<MainWindow>(config(), windowOptions);
}

std::unique_ptr<MainWindow> WindowHarness::startWindow(PageScript *page)
{
    auto window = makeWindow(page);
    QSignalSpy started(window.get(), &MainWindow::started);
    window->start();
    if (started.isEmpty())
        started.wait(2 * int(responseLimit.count()) + 5000);
    return window;
}

} // namespace marovi::test
