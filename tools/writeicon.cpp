// Writes the program's icon as a PNG file, for installing beside the program
// and in the desktop's icon theme. Usage: writeicon <file.png> [size]
#include "app/appicon.h"

#include <QGuiApplication>
#include <QPixmap>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 2;
    const int size = args.size() > 2 ? args[2].toInt() : 256;
    return marovi::appIcon().pixmap(size, size).save(args[1], "PNG") ? 0 : 1;
}
