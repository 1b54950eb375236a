// The tray icon on a real desktop without a tray host: nothing is said about
// it. Run under a Wayland compositor and under an X server, each with a
// session bus of its own where no tray host is registered.
#include "support/fakenotifier.h"
#include "support/testmain.h"
#include "tray/traynotifier.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QSystemTrayIcon>

using namespace marovi;

class TrayQuietTest : public QObject
{
    Q_OBJECT
private slots:
    void noTrayHostNoWarning()
    {
        // Qt's complaint when it watches for a tray host on a platform that
        // cannot tell about one, and any other failed connection.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("systemTrayWindowChanged")));
        QTest::failOnWarning(QRegularExpression(QStringLiteral("QObject::connect")));
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
        QVERIFY2(x11 || QGuiApplication::platformName() == QLatin1String("wayland"),
                 qPrintable(QGuiApplication::platformName()));

        TrayNotifier tray;
        tray.showIcon(test::someIcon(), QStringLiteral("Marovi"));
        QVERIFY(tray.isIconShown());
        // On X11 Qt puts the icon up when a tray host comes; elsewhere no
        // host can come.
        QCOMPARE(tray.trayIcon()->isVisible(), x11);
        QTest::qWait(200);
        tray.hideIcon();
        QVERIFY(!tray.trayIcon()->isVisible());
    }
};

MAROVI_TEST_MAIN(TrayQuietTest)
#include "tst_trayquiet.moc"
