#include "page/webengine.h"

#include <QApplication>

int main(int argc, char **argv)
{
    marovi::prepareWebEngine();
    QApplication app(argc, argv);
    return 0;
}
