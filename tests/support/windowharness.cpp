/*
 * Builds the window harness: it points the window options at the harness's fakes and its temporary
 * folder, scripts the server's two answers, and makes windows whose configuration aims at that
 * server. The options hold pointers to the harness's own members, so every window must be
 * destroyed before the harness.
 */
#include "support/windowharness.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

namespace marovi::test {

WindowHarness::WindowHarness()
{
    windowOptions.messages = &boxes;
    windowOptions.notifier = &notifier;
    windowOptions.exportBus = &exportBus;
    // The lambda captures the harness, so the count lands in `ended` and the test process itself
    // keeps running.
    windowOptions.endProcess = [this] { ++ended; };
    // The desktop's files stay in the folder, out of the user's home.
    windowOptions.windowStateFile = m_folder.filePath(QStringLiteral("state/window.json"));
    windowOptions.autostartFolder = m_folder.filePath(QStringLiteral("autostart"));
    // Creating cfg/ up front lets a test write settingsPath() before any window exists.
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
    AppConfig config = AppConfig::load(m_folder.path(), MachineIdentity::detect());
    // The folder's configuration is loaded afresh on each call, so settings a test wrote to
    // cfg/cfg.ini beforehand are seen; only the two addresses are overridden.
    config.serviceBaseUrl = m_server.url(QStringLiteral("/"));
    config.timeSourceUrl = m_server.url(QStringLiteral("/time"));
    return config;
}

std::unique_ptr<MainWindow> WindowHarness::makeWindow(PageScript *page)
{
    // The options are copied at this point, so changes a test makes to windowOptions count only
    // for windows made afterwards.
    MainWindowOptions options = windowOptions;
    options.pageScript = page;
    return std::make_unique<MainWindow>(config(), options);
}

std::unique_ptr<MainWindow> WindowHarness::startWindow(PageScript *page)
{
    auto window = makeWindow(page);
    QSignalSpy started(window.get(), &MainWindow::started);
    window->start();
    // If start() emits started() synchronously, the spy already holds it and nothing is waited.
    // Otherwise the wait is twice the response limit plus 5000 ms; a limit of 1000 waits up to
    // 7000 ms. The window is returned whether or not started() came.
    if (started.isEmpty())
        started.wait(2 * int(windowOptions.responseLimit.count()) + 5000);
    return window;
}

} // namespace marovi::test
