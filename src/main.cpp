#include "app/appicon.h"
#include "app/commandline.h"
#include "app/mainwindow.h"
#include "app/qttranslations.h"
#include "app/sessionbus.h"
#include "app/singleinstance.h"
#include "app/startupscript.h"
#include "app/unixsignals.h"
#include "page/webengine.h"
#include "settings/appconfig.h"
#include "settings/machineid.h"
#include "ui/accessibleapplication.h"

#include <QApplication>
#include <QProcessEnvironment>
#include <QSessionManager>

#include <cstdio>

int main(int argc, char **argv)
{
    // --help and --version need no window, nor a display, nor a bus.
    const marovi::CommandLine command =
        marovi::readCommandLine(marovi::argumentsOf(argc, argv), false);
    const bool exportCommand = command.action == marovi::CommandLine::PrintExport ||
                               command.action == marovi::CommandLine::FollowExport;
    if (command.action != marovi::CommandLine::RunClient && !exportCommand)
        return marovi::runCommand(command, argc, argv);

    // Before anything asks for the session bus: one that does not answer,
    // or none at all, is not waited for, and none is started.
    const marovi::SessionBusChoice bus = marovi::chooseSessionBus();

    // Reading a running client's export needs no window.
    if (exportCommand) {
        if (!bus.withoutBus.isEmpty()) {
            std::fprintf(stderr, "marovi: no D-Bus session bus: %s\n",
                         bus.withoutBus.toLocal8Bit().constData());
            return 1;
        }
        return marovi::runCommand(command, argc, argv);
    }
    if (!bus.withoutBus.isEmpty())
        std::fprintf(stderr,
                     "marovi: running without a session bus (%s): no export on D-Bus, and "
                     "assistive tools cannot reach the window\n",
                     bus.withoutBus.toLocal8Bit().constData());

    marovi::prepareWebEngine();
    marovi::prepareAccessibility();
    QApplication app(argc, argv);
    // Qt has taken its own options now; anything left is not understood.
    if (const marovi::CommandLine rest = marovi::readCommandLine(app.arguments(), true);
        rest.action != marovi::CommandLine::RunClient)
        return marovi::runCommand(rest, argc, argv);
    app.setWindowIcon(marovi::appIcon());
    // Ties the window to the installed desktop entry, marovi.desktop.
    app.setDesktopFileName(QStringLiteral("marovi"));

    const QString appFolder = QCoreApplication::applicationDirPath();
    // One client per application folder: a later start brings the running
    // window to the front and ends at once.
    marovi::SingleInstance instance(appFolder);
    if (!instance.claim()) {
        QObject::connect(&instance, &marovi::SingleInstance::handedOver, &app,
                         [](bool delivered) { QCoreApplication::exit(delivered ? 0 : 1); });
        instance.activateRunning();
        return app.exec();
    }
    marovi::installQtTranslations(app);
    // The script gets the environment the program was started with.
    QProcessEnvironment scriptEnvironment = QProcessEnvironment::systemEnvironment();
    if (bus.startAddress)
        scriptEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                                 QString::fromLocal8Bit(*bus.startAddress));
    else
        scriptEnvironment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    marovi::runStartupScript(appFolder, scriptEnvironment);
    const marovi::AppConfig config =
        marovi::AppConfig::load(appFolder, marovi::MachineIdentity::detect());
    app.setApplicationName(config.productTitle);

    marovi::MainWindow window(config);
    // The end of the desktop session and a request to stop close the
    // window without asking.
    marovi::UnixSignals stopRequests;
    QObject::connect(&stopRequests, &marovi::UnixSignals::received, &window,
                     &marovi::MainWindow::closeWithoutAsking);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager &) { window.closeWithoutAsking(); });
    QObject::connect(&window, &marovi::MainWindow::started, &window, &QWidget::show);
    QObject::connect(&instance, &marovi::SingleInstance::activationRequested, &window,
                     &marovi::MainWindow::bringToFront);

    window.start();
    return app.exec();
}
