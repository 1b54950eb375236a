// main() for test programs: prepares the embedded browser before the
// application object exists, as the program's own main() does.
#pragma once

#include "page/webengine.h"

#include <QApplication>
#include <QTest>

#define MAROVI_TEST_MAIN(TestClass)                                                                \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        marovi::prepareWebEngine();                                                                \
        QApplication app(argc, argv);                                                              \
        TestClass test;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
