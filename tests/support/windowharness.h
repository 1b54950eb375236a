// One main window for the tests that need one: a temporary application
// folder with cfg/, a scripted server standing in for the vendor service
// (its information script) and the time source (/time), and fakes for the
// window's seams. The window's state file (state/window.json) and its
// autostart folder (autostart/) are in the temporary folder too.
#pragma once

#include "app/mainwindow.h"
#include "export/exportbus.h"
#include "support/fakenotifier.h"
#include "support/fakes.h"
#include "support/httpserver.h"

#include <QTemporaryDir>

#include <memory>

namespace marovi::test {

class WindowHarness
{
public:
    // The service information script answers {"annouce":"公告"} and the time
    // source a Date of Sun, 06 Dec 2026 07:51:46 GMT, at once.
    WindowHarness();

    QString folder() const { return m_folder.path(); }
    // cfg/cfg.ini in the folder.
    QString settingsPath() const;
    ScriptedHttpServer &server() { return m_server; }

    // The configuration of the folder, with the server's addresses.
    AppConfig config() const;
    // A window on config() and windowOptions; `page` replaces the page
    // script when given.
    std::unique_ptr<MainWindow> makeWindow(PageScript *page = nullptr);
    // makeWindow, then its start-up sequence, waited for until started().
    std::unique_ptr<MainWindow> startWindow(PageScript *page = nullptr);

    FakeMessageBoxes boxes;
    FakeNotifier notifier;
    // On no bus: tests stay off the desktop's session bus.
    ExportBus exportBus{QDBusConnection(QString())};
    int ended = 0;
    // The window's options: wired to the fakes above (the end of the
    // process counted in `ended`); tests shorten its pauses and limits.
    MainWindowOptions windowOptions;

private:
    QTemporaryDir m_folder;
    ScriptedHttpServer m_server;
};

} // namespace marovi::test
