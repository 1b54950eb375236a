#include "app/appicon.h"
#include "app/commandline.h"
#include "app/mainwindow.h"
#include "app/qttranslations.h"
#include "app/singleinstance.h"
#include "app/startupscript.h"
#include "app/unixsignals.h"
#include "export/exporttextbox.h"
#include "page/webengine.h"
#include "settings/appconfig.h"

#include <QApplication>
#include <QSessionManager>

int main(int argc, char **argv)
{
    // --help, --version and reading a running client's export need no
    // window, nor a display.
    if (const marovi::CommandLine command =
            marovi::readCommandLine(marovi::argumentsOf(argc, argv), false);
        command.action != marovi::CommandLine::RunClient)
        return marovi::runCommand(command, argc, argv);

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
    marovi::runStartupScript(appFolder);
    const marovi::AppConfig config = marovi::AppConfig::load(appFolder);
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
