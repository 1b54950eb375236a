// Starts the embedded browser as the program does and ends: what it writes
// to the terminal on the way is the test's to read.
#include "page/webengine.h"

#include <QApplication>
#include <QWebEnginePage>

#include <cstdio>

int main(int argc, char **argv)
{
    marovi::prepareWebEngine();
    QApplication app(argc, argv);
    {
        // The browser starts with its first page.
        QWebEnginePage page;
    }
    std::fputs("browser started\n", stdout);
    return 0;
}
