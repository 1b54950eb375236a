// A window comes back where it was: its size, its place and whether it was
// maximized, from its state file; a place on a screen that is gone falls
// back to one that shows it.
#include "support/testmain.h"
#include "ui/windowplacement.h"

#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

using namespace marovi;
using namespace std::chrono_literals;

namespace {

WindowState state(QSize size, std::optional<QPoint> position, bool maximized)
{
    WindowState s;
    s.size = size;
    s.position = position;
    s.maximized = maximized;
    return s;
}

} // namespace

class WindowPlacementTest : public QObject
{
    Q_OBJECT
private slots:
    void placeOnScreens_data()
    {
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("place");
        const QRect left(0, 0, 1920, 1050);
        const QRect right(1920, 0, 1280, 1024);
        QTest::newRow("on the only screen")
            << QRect(100, 80, 1015, 610) << QList{left} << QRect(100, 80, 1015, 610);
        QTest::newRow("on the second screen")
            << QRect(2000, 100, 1015, 610) << QList{left, right} << QRect(2000, 100, 1015, 610);
        QTest::newRow("second screen gone: centred on the first")
            << QRect(2000, 100, 1015, 610) << QList{left} << QRect(452, 220, 1015, 610);
        QTest::newRow("across both screens")
            << QRect(1500, 100, 1015, 610) << QList{left, right} << QRect(1500, 100, 1015, 610);
        QTest::newRow("partly past the right edge, its top band in sight")
            << QRect(1800, 100, 1015, 610) << QList{left} << QRect(1800, 100, 1015, 610);
        QTest::newRow("only 50 pixels of it in sight")
            << QRect(1870, 100, 1015, 610) << QList{left} << QRect(452, 220, 1015, 610);
        QTest::newRow("its top above the screen, the rest in sight")
            << QRect(100, -300, 1015, 610) << QList{left} << QRect(452, 220, 1015, 610);
        QTest::newRow("a few pixels above the top (the frame)")
            << QRect(100, -10, 1015, 610) << QList{left} << QRect(100, -10, 1015, 610);
        QTest::newRow("below the screen")
            << QRect(100, 1040, 1015, 610) << QList{left} << QRect(452, 220, 1015, 610);
        QTest::newRow("gone, and larger than the screen that is left")
            << QRect(2000, 0, 2400, 1400) << QList{left} << QRect(0, 0, 1920, 1050);
        QTest::newRow("on a screen left of the primary one")
            << QRect(-1500, 200, 1015, 610) << QList{left, QRect(-1920, 0, 1920, 1080)}
            << QRect(-1500, 200, 1015, 610);
        QTest::newRow("no screens: as saved")
            << QRect(5000, 5000, 1015, 610) << QList<QRect>{} << QRect(5000, 5000, 1015, 610);
    }

    void placeOnScreens()
    {
        QFETCH(QRect, saved);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, place);
        QCOMPARE(marovi::placeOnScreens(saved, screens, screens.value(0)), place);
    }

    // Moved and resized, then maximized: each state is saved once the window
    // stays put, and a new window comes back to the last.
    void savedAndRestored()
    {
        QTemporaryDir home;
        const WindowStateFile file(home.filePath(QStringLiteral("state/window.json")));
        QRect normal;
        {
            QWidget window;
            WindowPlacement placement(&window, file, 20ms);
            placement.restore();
            window.resize(400, 300);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.setGeometry(QRect(60, 70, 500, 350));
            normal = window.geometry();
            QTRY_VERIFY(file.read() && file.read()->size == QSize(500, 350));
            QCOMPARE(file.read()->position, std::optional(normal.topLeft()));
            QVERIFY(!file.read()->maximized);

            window.showMaximized();
            QTRY_VERIFY(file.read() && file.read()->maximized);
            // The size and place it comes back to when no longer maximized.
            QCOMPARE(file.read()->size, normal.size());
            QCOMPARE(file.read()->position, std::optional(normal.topLeft()));
        }

        QWidget window;
        WindowPlacement placement(&window, file, 20ms);
        placement.restore();
        QCOMPARE(window.geometry(), normal);
        QVERIFY(window.windowState().testFlag(Qt::WindowMaximized));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.isMaximized());
        window.showNormal();
        QTRY_COMPARE(window.geometry(), normal);
    }

    // A window that was never shown has no state to save; one with nothing
    // changed since it was restored writes nothing.
    void savesOnlyWhatChanged()
    {
        QTemporaryDir home;
        const QString path = home.filePath(QStringLiteral("window.json"));
        const WindowStateFile file(path);
        {
            QWidget window;
            WindowPlacement placement(&window, file, 1h);
            QVERIFY(placement.save());
            QVERIFY(!QFile::exists(path));
        }
        QVERIFY(file.write(state({420, 310}, QPoint(30, 40), false)));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
        QWidget window;
        WindowPlacement placement(&window, file, 1h);
        placement.restore();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.geometry(), QRect(30, 40, 420, 310));
        // Unchanged: no write, so the file that cannot be written is no failure.
        QVERIFY(placement.save());
        window.resize(430, 310);
        // Changed: the write is tried, and replaces the file.
        QVERIFY(placement.save());
        QCOMPARE(file.read()->size, QSize(430, 310));
    }

    // A saved place no screen shows falls back to the primary screen.
    void placeOnAScreenThatIsGone()
    {
        QTemporaryDir home;
        const WindowStateFile file(home.filePath(QStringLiteral("window.json")));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect far(screen.right() + 3000, screen.bottom() + 3000, 300, 200);
        QVERIFY(file.write(state(far.size(), far.topLeft(), false)));
        QWidget window;
        WindowPlacement placement(&window, file, 1h);
        placement.restore();
        QCOMPARE(window.size(), far.size());
        QVERIFY(screen.contains(window.geometry()));
        QCOMPARE(window.geometry().center(), screen.center());
    }

    // Hidden, and shown again: as it was last, maximized included.
    void prepareToShowBringsBackTheLastState()
    {
        QTemporaryDir home;
        const WindowStateFile file(home.filePath(QStringLiteral("window.json")));
        QWidget window;
        WindowPlacement placement(&window, file, 1h);
        window.setGeometry(QRect(50, 60, 320, 240));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.showMaximized();
        QTRY_VERIFY(window.isMaximized());
        QVERIFY(placement.save());
        window.hide();
        window.setWindowState(Qt::WindowNoState);
        window.setGeometry(QRect(0, 0, 100, 100));

        placement.prepareToShow();
        QVERIFY(window.windowState().testFlag(Qt::WindowMaximized));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.showNormal();
        QTRY_COMPARE(window.geometry(), QRect(50, 60, 320, 240));
    }
};

MAROVI_TEST_MAIN(WindowPlacementTest)
#include "tst_windowplacement.moc"
