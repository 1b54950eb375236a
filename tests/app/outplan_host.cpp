// A client window for the accessibility-bus test: the real window and
// start-up against the test's service, on the desktop's own platform.
// Arguments: application folder, service URL, time source URL. Prints
// "clicked N" for every command of label N.
#include "app/mainwindow.h"
#include "export/exporttextbox.h"
#include "page/webengine.h"
#include "support/fakenotifier.h"
#include "support/fakes.h"
#include "ui/accessibleapplication.h"
#include "ui/labelstrip.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    marovi::prepareWebEngine();
    marovi::prepareAccessibility();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;

    marovi::AppConfig config = marovi::AppConfig::load(args[1], marovi::MachineIdentity::detect());
    config.serviceBaseUrl = args[2];
    config.timeSourceUrl = args[3];
    marovi::test::FakeMessageBoxes boxes;
    marovi::test::FakeNotifier notifier;
    marovi::MainWindowOptions options;
    options.messages = &boxes;
    options.notifier = &notifier;
    options.endProcess = [] {};
    marovi::MainWindow window(config, options);
    QObject::connect(&window, &marovi::MainWindow::started, &window, [&window] {
        window.show();
        // As after a login.
        window.exportBox()->show();
    });
    QObject::connect(&window.labels(), &marovi::LabelStrip::clicked, [](marovi::WindowLabel label) {
        std::printf("clicked %d\n", int(label));
        std::fflush(stdout);
    });
    window.start();
    return app.exec();
}
