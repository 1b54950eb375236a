/*
 * Tests the Notifier contract through FakeNotifier, which records the shown state, the current
 * image, each tooltip set, each notice and each removal. The tests check that each call changes
 * only its own part, that a null icon keeps the current image, that title-less notices get no
 * icon, and how texts are cut to code page 936 byte limits. They also check that notices and
 * tooltips with no icon to reach, or with nothing to show, are dropped, and check the program's
 * own notify.
 */
#include "support/fakenotifier.h"
#include "support/testmain.h"
#include "text/codepage.h"
#include "tray/notifier.h"

#include <QPixmap>

namespace marovi {
// QCOMPARE on two Notice values uses this; all four fields must match.
bool operator==(const Notice &a, const Notice &b)
{
    return a.title == b.title && a.text == b.text && a.icon == b.icon && a.duration == b.duration;
}
// Readable notices in failure messages.
char *toString(const Notice &n)
{
    // The icon is printed as its enumerator's integer, and the duration as its count.
    const QString text = QStringLiteral("{title '%1' text '%2' icon %3 duration %4 ms}")
                             .arg(n.title, n.text)
                             .arg(int(n.icon))
                             .arg(qint64(n.duration.count()));
    return qstrdup(text.toUtf8().constData());
}
} // namespace marovi

using namespace marovi;
using marovi::test::FakeNotifier;
using namespace std::chrono_literals;
using test::notice;
using test::someIcon;

namespace {} // namespace

class TestNotifier : public QObject
{
    Q_OBJECT
private slots:
    // Each call asks the desktop for its own change and leaves the rest as
    // it was.
    void iconThroughItsLife()
    {
        FakeNotifier tray;
        const QIcon icon = someIcon();
        const QString text = QStringLiteral("号码已复制到剪切板，请直接ctrl+v粘贴即可");

        tray.showIcon(icon, QStringLiteral("Marovi"));
        QVERIFY(tray.isIconShown());
        // isIconShown() and the recorded field are both checked, so the fake's query and its
        // record cannot drift apart.
        QVERIFY(tray.iconShown);
        QCOMPARE(tray.icon.cacheKey(), icon.cacheKey());
        QCOMPARE(tray.toolTips, QStringList{"Marovi"});

        tray.showNotice(notice(QStringLiteral("Tavik提示"), text));
        QCOMPARE(tray.notices.size(), 1);
        QCOMPARE(tray.notices.at(0), notice(QStringLiteral("Tavik提示"), text));
        // The tooltip and the image stay as they were.
        QCOMPARE(tray.toolTips, QStringList{"Marovi"});
        QCOMPARE(tray.icon.cacheKey(), icon.cacheKey());

        tray.setToolTip(QStringLiteral("新提示"));
        QCOMPARE(tray.toolTips, (QStringList{"Marovi", QStringLiteral("新提示")}));
        QCOMPARE(tray.icon.cacheKey(), icon.cacheKey());

        tray.hideIcon();
        QVERIFY(!tray.isIconShown());
        QVERIFY(!tray.iconShown);
        // Hiding counts one removal and keeps the history of tooltips and notices.
        QCOMPARE(tray.removals, 1);
        QCOMPARE(tray.toolTips.size(), 2);
        QCOMPARE(tray.notices.size(), 1);
    }

    // A null icon is no image: the icon keeps the one it has, also when it
    // comes back after being hidden.
    void nullIconKeepsTheImage_data()
    {
        QTest::addColumn<QIcon>("picture");
        QTest::newRow("null icon") << QIcon();
        QTest::newRow("icon of an empty pixmap") << QIcon(QPixmap());
    }
    void nullIconKeepsTheImage()
    {
        QFETCH(QIcon, picture);
        FakeNotifier tray;
        const QIcon icon = someIcon();
        tray.showIcon(icon, QStringLiteral("Marovi"));

        tray.showIcon(picture, QStringLiteral("Marovi"));
        QCOMPARE(tray.icon.cacheKey(), icon.cacheKey());
        // A notice does not replace the image either.
        tray.notify(QStringLiteral("text"));
        QCOMPARE(tray.icon.cacheKey(), icon.cacheKey());

        tray.hideIcon();
        // Showing the icon again after hiding it with a null picture brings back the image from
        // before.
        tray.showIcon(picture, QStringLiteral("Marovi"));
        QVERIFY(tray.iconShown);
        QCOMPARE(tray.icon.cacheKey(), icon.cacheKey());
    }

    void noticeIcon_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<Notice::Icon>("asked");
        QTest::addColumn<Notice::Icon>("shown");
        QTest::newRow("title, information icon")
            << QStringLiteral("Tavik提示") << Notice::Icon::Information
            << Notice::Icon::Information;
        QTest::newRow("title, warning icon")
            << QStringLiteral("Tavik提示") << Notice::Icon::Warning << Notice::Icon::Warning;
        QTest::newRow("title, critical icon")
            << QStringLiteral("Tavik提示") << Notice::Icon::Critical << Notice::Icon::Critical;
        QTest::newRow("title, no icon")
            << QStringLiteral("Tavik提示") << Notice::Icon::None << Notice::Icon::None;
        QTest::newRow("no title: no icon whatever asked")
            << QString() << Notice::Icon::Information << Notice::Icon::None;
    }
    void noticeIcon()
    {
        QFETCH(QString, title);
        QFETCH(Notice::Icon, asked);
        QFETCH(Notice::Icon, shown);
        FakeNotifier tray;
        tray.showIcon(someIcon(), QString());
        // A notice with an icon first: the next one must not inherit it.
        tray.showNotice(notice(QStringLiteral("first"), QStringLiteral("first")));
        // Only the asked icon varies; the title and the 150 ms duration must come through
        // unchanged.
        tray.showNotice(notice(title, QStringLiteral("text"), asked, 150ms));
        QCOMPARE(tray.notices.size(), 2);
        QCOMPARE(tray.notices.last(), notice(title, QStringLiteral("text"), shown, 150ms));
    }

    // Texts are cut by bytes of code page 936 (tooltip 127, notice text 255,
    // title 63), end at the first NUL and never split a character.
    void textsCutToTheirFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("stored");
        const QString han100 = QString(100, QChar(0x4E2D)); // 中, two bytes each
        QTest::newRow("tip, 200 ASCII") << "tip" << QString(200, 'a') << QByteArray(127, 'a');
        QTest::newRow("tip, 127 ASCII whole") << "tip" << QString(127, 'a') << QByteArray(127, 'a');
        QTest::newRow("tip, Chinese on a boundary")
            << "tip" << han100 << toAnsi(QString(63, QChar(0x4E2D)));
        QTest::newRow("tip, Chinese after one ASCII")
            << "tip" << ("a" + han100) << toAnsi("a" + QString(63, QChar(0x4E2D)));
        // The first NUL ends the tooltip, so "cd" is dropped.
        QTest::newRow("tip ends at a NUL")
            << "tip" << QStringLiteral("ab").append(QChar(0)).append("cd") << QByteArray("ab");
        QTest::newRow("info, 300 ASCII") << "info" << QString(300, 'b') << QByteArray(255, 'b');
        QTest::newRow("info, Chinese")
            << "info" << (han100 + han100) << toAnsi(QString(127, QChar(0x4E2D)));
        QTest::newRow("title, 100 ASCII") << "title" << QString(100, 'c') << QByteArray(63, 'c');
        QTest::newRow("title, Chinese") << "title" << QStringLiteral("提示").repeated(20)
                                        << toAnsi(QStringLiteral("提示").repeated(15) + "提");
        QTest::newRow("title ends at a NUL")
            << "title" << QStringLiteral("ab").append(QChar(0)).append("cd") << QByteArray("ab");
        QTest::newRow("info ends at a NUL")
            << "info" << QStringLiteral("ab").append(QChar(0)).append("cd") << QByteArray("ab");
        QTest::newRow("slow-network lines kept") << "info" << QStringLiteral("一\r\n二\r\n三")
                                                 << toAnsi(QStringLiteral("一\r\n二\r\n三"));
    }
    void textsCutToTheirFields()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QByteArray, stored);
        // The expected value is the cut bytes converted back, since the fake records text, not
        // bytes.
        const QString shown = fromAnsi(stored);
        FakeNotifier tray;
        if (field == "tip") {
            tray.showIcon(someIcon(), text);
            QCOMPARE(tray.toolTips.last(), shown);
            tray.setToolTip(QStringLiteral("other"));
            tray.setToolTip(text);
            QCOMPARE(tray.toolTips.last(), shown);
            // A notice leaves the cut tooltip as it is.
            tray.showNotice(
                notice(QStringLiteral("y"), QStringLiteral("x"), Notice::Icon::Information, 1ms));
            // There are three entries: one from showIcon and two from the setToolTip calls; the
            // notice adds none.
            QCOMPARE(tray.toolTips.size(), 3);
            QCOMPARE(tray.toolTips.last(), shown);
        } else if (field == "info") {
            tray.showIcon(someIcon(), QString());
            tray.showNotice(notice(QStringLiteral("title"), text));
            QCOMPARE(tray.noticeTexts(), QStringList{shown});
        } else {
            tray.showIcon(someIcon(), QString());
            tray.showNotice(notice(text, QStringLiteral("text")));
            QCOMPARE(tray.notices.size(), 1);
            QCOMPARE(tray.notices.last().title, shown);
        }
    }

    // Notices and tooltips that reach no icon, and notices with nothing to
    // show, are dropped without a trace.
    void droppedQuietly_data()
    {
        // "shown" leaves the icon up; "hidden" shows it and then hides it.
        QTest::addColumn<QString>("icon"); // never shown, hidden or shown
        QTest::addColumn<QString>("text");
        QTest::newRow("icon never shown") << "never shown"
                                          << "text";
        QTest::newRow("icon hidden") << "hidden"
                                     << "text";
        QTest::newRow("empty text") << "shown"
                                    << "";
        // The text is cut at the NUL it starts with, which leaves nothing to show.
        QTest::newRow("text that starts at a NUL")
            << "shown" << QString(QChar(0)).append("hidden text");
    }
    void droppedQuietly()
    {
        QFETCH(QString, icon);
        QFETCH(QString, text);
        FakeNotifier tray;
        if (icon != "never shown")
            tray.showIcon(someIcon(), QStringLiteral("Marovi"));
        if (icon == "hidden")
            tray.hideIcon();
        const QStringList toolTips = tray.toolTips;

        tray.showNotice(notice(QStringLiteral("title"), text));
        tray.notify(text);
        QCOMPARE(tray.notices.size(), 0);
        // Tooltips are dropped only when no icon is shown. Hiding an already-hidden icon adds no
        // removal, so the count stays 1, and a never-shown icon counts none.
        if (icon != "shown") {
            tray.setToolTip(QStringLiteral("later"));
            QCOMPARE(tray.toolTips, toolTips);
            tray.hideIcon();
            QCOMPARE(tray.removals, icon == "hidden" ? 1 : 0);
        }
    }

    // The program's own notices.
    void notices()
    {
        FakeNotifier tray;
        tray.notify(QStringLiteral("nobody listens")); // no icon yet: must simply return
        QCOMPARE(tray.notices.size(), 0);

        tray.showIcon(someIcon(), QStringLiteral("Marovi"));
        const QString text = QStringLiteral("没有发现计划方案，请先组号！");
        tray.notify(text);
        QCOMPARE(tray.notices.size(), 1);
        const Notice &n = tray.notices.last();
        QCOMPARE(n.text, text);
        QCOMPARE(n.title, QStringLiteral("Tavik提示"));
        QCOMPARE(n.icon, Notice::Icon::Information);
        // notify uses a fixed title, the information icon and 2000 ms, and leaves the tooltip as
        // it was.
        QCOMPARE(n.duration, 2000ms);
        QCOMPARE(tray.toolTips, QStringList{"Marovi"});
    }
};

MAROVI_TEST_MAIN(TestNotifier)
#include "tst_notifier.moc"
