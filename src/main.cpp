#include "app/appicon.h"
#include "app/exporttextbox.h"
#include "app/tavik.h"
#include "app/unixsignals.h"
#include "constants.h"
#include "page/webengine.h"

#include <QApplication>
#include <QSessionManager>

int main(int argc, char **argv)
{
    marovi::prepareWebEngine();
    marovi::prepareAccessibility();
    QApplication app(argc, argv);
    app.setApplicationName(QString::fromUtf8(marovi::kProductTitle));
    app.setWindowIcon(marovi::appIcon());
    // Ties the window to the installed desktop entry, marovi.desktop.
    app.setDesktopFileName(QStringLiteral("marovi"));

    marovi::Tavik window;
    // The end of the desktop session and a request to stop close the
    // window without asking.
    marovi::UnixSignals stopRequests;
    QObject::connect(&stopRequests, &marovi::UnixSignals::received, &window,
                     &marovi::Tavik::closeWithoutAsking);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager &) { window.closeWithoutAsking(); });

    window.load();
    window.show();
    return app.exec();
}
