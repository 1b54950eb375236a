// A client window for the accessibility-bus test: the real window and
// start-up against the test's service, on the desktop's own platform.
// Arguments: application folder, service URL, time source URL.
#include "app/exporttextbox.h"
#include "app/tavik.h"
#include "page/webengine.h"
#include "support/fakes.h"

#include <QApplication>

int main(int argc, char **argv)
{
    marovi::prepareWebEngine();
    marovi::prepareAccessibility();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    marovi::test::WindowFakes fakes;
    marovi::Tavik window(fakes.options(args[1], args[2], args[3]));
    window.load();
    window.show();
    // As after a login.
    window.outplan->show();
    return app.exec();
}
