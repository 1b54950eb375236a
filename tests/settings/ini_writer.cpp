// Writes settings keys in a loop, for the test that kills a writer at random
// moments. Arguments: file, first write number, number of writes. Prints the
// number of each write as soon as it has been made.
#include "settings/ini.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    const QString file = args[1];
    const int first = args[2].toInt();
    const int count = args[3].toInt();
    for (int i = first; i < first + count; ++i) {
        // Values of changing length, so that a cut one shows.
        const QString value =
            QStringLiteral("v%1-").arg(i) + QString((i * 7) % 300, QLatin1Char('x'));
        if (!marovi::ini::writeValue(QStringLiteral("s"), QStringLiteral("k%1").arg(i % 5), value,
                                     file))
            return 1;
        std::printf("%d\n", i);
        std::fflush(stdout);
    }
    return 0;
}
