/*
 * Tests kestroMsgTips, which sends notify-icon records to a shell and turns the shell's callback
 * codes into signals. A RecordingTrayShell stands in for the shell. It stores each message with
 * its record and icon, and can play callback codes back. The tests build an expected record field
 * by field as calls go on, check how texts are cut to code page 936 byte limits, play gestures to
 * check the events raised, and check showNotice.
 */
#include "app/codepage.h"
#include "support/fakes.h"
#include "support/testmain.h"
#include "tray/kestromsgtips.h"
#include "tray/notice.h"

#include <QPixmap>
#include <QWidget>

namespace marovi {
// Readable records in failure messages.
char *toString(const TrayRecord &r)
{
    // The string includes both dwState and dwStateMask, so a mismatch in either one shows up in a
    // failed comparison.
    const QString text =
        QStringLiteral("{cbSize %1 hWnd %2 uID %3 uFlags 0x%4 uCallbackMessage 0x%5 hIcon %6 "
                       "szTip '%7' dwState %8/%9 szInfo '%10' uTimeout %11 szInfoTitle '%12' "
                       "dwInfoFlags %13}")
            .arg(r.cbSize)
            .arg(r.hWnd)
            .arg(r.uID)
            .arg(r.uFlags, 0, 16)
            .arg(r.uCallbackMessage, 0, 16)
            .arg(r.hIcon)
            .arg(fromAnsi(r.szTip))
            .arg(r.dwState)
            .arg(r.dwStateMask)
            .arg(fromAnsi(r.szInfo))
            .arg(r.uTimeout)
            .arg(fromAnsi(r.szInfoTitle))
            .arg(r.dwInfoFlags);
    // QTest deletes this string with delete[], so it must come from qstrdup.
    return qstrdup(text.toUtf8().constData());
}
} // namespace marovi

// Needed so that TrayPicture can serve as a QTest data column.
Q_DECLARE_METATYPE(marovi::TrayPicture)

using namespace marovi;
using marovi::test::RecordingTrayShell;

namespace {

QIcon someIcon(Qt::GlobalColor color = Qt::red)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// The events an object raises, in order, as text.
class EventLog
{
public:
    // Each signal is logged as text with its arguments, so one QCOMPARE on the list checks both
    // the order and the values.
    explicit EventLog(kestroMsgTips &tips)
    {
        QObject::connect(&tips, &kestroMsgTips::MouseClick, [this](int button, bool db) {
            events << QStringLiteral("MouseClick(%1,%2)").arg(button).arg(db ? "true" : "false");
        });
        QObject::connect(&tips, &kestroMsgTips::TrayMsgBoxClick, [this](bool close) {
            events << QStringLiteral("TrayMsgBoxClick(%1)").arg(close ? "true" : "false");
        });
    }
    QStringList events;
};

} // namespace

class TestKestroMsgTips : public QObject
{
    Q_OBJECT
private slots:
    // Each operation sets its own fields and keeps the others, so a record
    // with values left by earlier calls shows what each call touches.
    void recordThroughTheIconsLife()
    {
        RecordingTrayShell shell;
        QWidget pic;
        kestroMsgTips tips(&shell);
        const QIcon icon = someIcon();
        const QString notice = QStringLiteral("号码已复制到剪切板，请直接ctrl+v粘贴即可");

        TrayRecord want;
        tips.AddTrayIcon(&pic);
        want.cbSize = 488;
        // The record names the window by the widget's address.
        want.hWnd = reinterpret_cast<quintptr>(&pic);
        want.uID = 1;
        want.uFlags = 0x13;
        want.uCallbackMessage = 0x200;
        QCOMPARE(shell.calls.size(), 1);
        QCOMPARE(shell.calls[0].message, NIM_ADD);
        QCOMPARE(shell.calls[0].record, want);

        tips.SetTrayIcon(icon);
        // SetTrayIcon sends only its own flag; uID, hWnd and the callback message stay as the add
        // left them.
        want.uFlags = 0x02;
        want.hIcon = icon.cacheKey();
        QCOMPARE(shell.calls[1].message, NIM_MODIFY);
        QCOMPARE(shell.calls[1].record, want);
        QCOMPARE(shell.calls[1].icon.cacheKey(), icon.cacheKey());

        tips.SetTrayTip(QStringLiteral("Marovi"));
        want.uFlags = 0x04;
        want.szTip = "Marovi";
        QCOMPARE(shell.calls[2].message, NIM_MODIFY);
        QCOMPARE(shell.calls[2].record, want);

        tips.SetTrayMsgbox(notice, 1, QStringLiteral("Tavik提示"), 2000);
        // 0x17 is 0x13 with the 0x04 bit that SetTrayTip sent also set. The balloon therefore
        // carries the tooltip set earlier along with its own fields.
        want.uFlags = 0x17;
        want.szInfo = toAnsi(notice);
        want.szInfoTitle = toAnsi(QStringLiteral("Tavik提示"));
        want.dwInfoFlags = 1;
        want.uTimeout = 2000;
        QCOMPARE(shell.calls[3].message, NIM_MODIFY);
        QCOMPARE(shell.calls[3].record, want); // the tooltip goes along unchanged
        QCOMPARE(shell.calls[3].icon.cacheKey(), icon.cacheKey());

        tips.SetTrayTip(QStringLiteral("新提示"));
        want.uFlags = 0x04;
        want.szTip = toAnsi(QStringLiteral("新提示"));
        QCOMPARE(shell.calls[4].record, want);

        tips.DelTrayIcon();
        // A delete sends a zero flags word, but every other field keeps its last value.
        want.uFlags = 0;
        QCOMPARE(shell.calls[5].message, NIM_DELETE);
        QCOMPARE(shell.calls[5].record, want);
        QCOMPARE(shell.calls.size(), 6);
    }

    // The record names the icon by the widget last seen; a widget that is
    // gone, or none at all, leaves that name as it was.
    void eventWidgetGoneKeepsTheRecordsName()
    {
        RecordingTrayShell shell;
        kestroMsgTips tips(&shell);
        tips.AddTrayIcon(nullptr);
        // With no widget, the handle field is 0.
        QCOMPARE(shell.calls.last().record.hWnd, quintptr(0));

        auto *pic = new QWidget;
        const auto name = reinterpret_cast<quintptr>(pic);
        tips.AddTrayIcon(pic);
        delete pic;
        // The deleted widget's address is still sent as the handle; the test never dereferences
        // the widget.
        tips.SetTrayMsgbox(QStringLiteral("text"), 1, QStringLiteral("title"), 2000);
        QCOMPARE(shell.calls.last().record.hWnd, name);
        QCOMPARE(shell.calls.last().record.uFlags, 0x17u);
    }

    void balloonIcon_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("flags");
        QTest::addColumn<quint32>("infoFlags");
        QTest::newRow("title, information icon") << QStringLiteral("Tavik提示") << 1 << 1u;
        QTest::newRow("title, no icon") << QStringLiteral("Tavik提示") << 0 << 0u;
        // Without a title, dwInfoFlags is 0 even when 1 is asked, and the title field holds the
        // empty conversion.
        QTest::newRow("no title: no icon whatever asked") << QString() << 1 << 0u;
    }
    void balloonIcon()
    {
        QFETCH(QString, title);
        QFETCH(int, flags);
        QFETCH(quint32, infoFlags);
        RecordingTrayShell shell;
        kestroMsgTips tips(&shell);
        // A balloon with an icon first: the next one must not inherit it.
        tips.SetTrayMsgbox(QStringLiteral("first"), 1, QStringLiteral("first"), 2000);
        tips.SetTrayMsgbox(QStringLiteral("text"), flags, title, 2000);
        QCOMPARE(shell.calls.last().record.dwInfoFlags, infoFlags);
        QCOMPARE(shell.calls.last().record.szInfoTitle, toAnsi(title));
    }

    // Texts are cut by bytes of code page 936, leaving room for the
    // terminating NUL and never splitting a character.
    void textsCutToTheirFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("stored");
        const QString han100 = QString(100, QChar(0x4E2D)); // 中, two bytes each
        // The tooltip field takes at most 127 bytes, which leaves room for the terminating NUL in
        // a 128-byte field.
        QTest::newRow("tip, 200 ASCII") << "tip" << QString(200, 'a') << QByteArray(127, 'a');
        QTest::newRow("tip, 127 ASCII whole") << "tip" << QString(127, 'a') << QByteArray(127, 'a');
        // Each 中 is two bytes, so 63 of them fill 126 bytes; a 64th would need 128 bytes, one more
        // than fits.
        QTest::newRow("tip, Chinese on a boundary")
            << "tip" << han100 << toAnsi(QString(63, QChar(0x4E2D)));
        // One ASCII byte plus 63 characters of two bytes makes exactly 127 bytes.
        QTest::newRow("tip, Chinese after one ASCII")
            << "tip" << ("a" + han100) << toAnsi("a" + QString(63, QChar(0x4E2D)));
        QTest::newRow("info, 300 ASCII") << "info" << QString(300, 'b') << QByteArray(255, 'b');
        // The info field takes 255 bytes, and 127 characters of two bytes make 254.
        QTest::newRow("info, Chinese")
            << "info" << (han100 + han100) << toAnsi(QString(127, QChar(0x4E2D)));
        QTest::newRow("title, 100 ASCII") << "title" << QString(100, 'c') << QByteArray(63, 'c');
        // The title field takes 63 bytes. Forty characters of two bytes would make 80 bytes, so
        // only 31 characters (62 bytes) are kept: 15 pairs and one more.
        QTest::newRow("title, Chinese") << "title" << QStringLiteral("提示").repeated(20)
                                        << toAnsi(QStringLiteral("提示").repeated(15) + "提");
        // Text after an embedded NUL is dropped before the conversion.
        QTest::newRow("info ends at a NUL")
            << "info" << QStringLiteral("ab").append(QChar(0)).append("cd") << QByteArray("ab");
        // The CR and LF characters are stored as they are.
        QTest::newRow("slow-network lines kept") << "info" << QStringLiteral("一\r\n二\r\n三")
                                                 << toAnsi(QStringLiteral("一\r\n二\r\n三"));
    }
    void textsCutToTheirFields()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QByteArray, stored);
        RecordingTrayShell shell;
        kestroMsgTips tips(&shell);
        if (field == "tip") {
            tips.SetTrayTip(text);
            QCOMPARE(shell.calls.last().record.szTip, stored);
            // A balloon re-sends the same cut tooltip.
            tips.SetTrayMsgbox(QStringLiteral("x"), 1, QStringLiteral("y"), 1);
            QCOMPARE(shell.calls.last().record.szTip, stored);
        } else if (field == "info") {
            tips.SetTrayMsgbox(text, 1, QStringLiteral("title"), 2000);
            QCOMPARE(shell.calls.last().record.szInfo, stored);
        } else {
            tips.SetTrayMsgbox(QStringLiteral("text"), 1, text, 2000);
            QCOMPARE(shell.calls.last().record.szInfoTitle, stored);
        }
    }

    void setTrayIconRefusesWhatIsNoIcon_data()
    {
        QTest::addColumn<TrayPicture>("picture");
        QPixmap bitmap(16, 16);
        bitmap.fill(Qt::blue);
        QTest::newRow("bitmap") << TrayPicture(bitmap);
        QTest::newRow("null icon") << TrayPicture(QIcon());
        QTest::newRow("empty bitmap") << TrayPicture(QPixmap());
        QTest::newRow("no picture") << TrayPicture();
    }
    void setTrayIconRefusesWhatIsNoIcon()
    {
        QFETCH(TrayPicture, picture);
        RecordingTrayShell shell;
        kestroMsgTips tips(&shell);
        const QIcon icon = someIcon();
        // A valid icon is set first, so any later wrong change to it would be visible.
        tips.SetTrayIcon(icon);
        const qsizetype sent = shell.calls.size();

        tips.SetTrayIcon(picture);
        // None of the pictures is accepted as an icon: no record is sent, and the next balloon
        // still carries the first icon.
        QCOMPARE(shell.calls.size(), sent);
        tips.SetTrayMsgbox(QStringLiteral("text"), 1, QStringLiteral("title"), 2000);
        QCOMPARE(shell.calls.last().record.hIcon, icon.cacheKey());
        QCOMPARE(shell.calls.last().icon.cacheKey(), icon.cacheKey());
    }

    // The shell's callback codes in the order it sends them for one gesture,
    // and the events they raise.
    void callbacksRaiseEvents_data()
    {
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("left click")
            << QList<int>{0x201, 0x202} << QStringList{"MouseClick(1,false)"};
        QTest::newRow("left double click")
            << QList<int>{0x201, 0x202, 0x203, 0x202}
            << QStringList{"MouseClick(1,false)", "MouseClick(1,true)", "MouseClick(1,false)"};
        QTest::newRow("right click")
            << QList<int>{0x204, 0x205} << QStringList{"MouseClick(2,false)"};
        QTest::newRow("right double click")
            << QList<int>{0x206} << QStringList{"MouseClick(2,true)"};
        QTest::newRow("middle click and double click")
            << QList<int>{0x207, 0x208, 0x209}
            << QStringList{"MouseClick(4,false)", "MouseClick(4,true)"};
        // Mouse movement raises no event.
        QTest::newRow("hover") << QList<int>{0x200, 0x200} << QStringList{};
        QTest::newRow("balloon clicked")
            << QList<int>{0x402, 0x405} << QStringList{"TrayMsgBoxClick(false)"};
        QTest::newRow("balloon timed out")
            << QList<int>{0x402, 0x403, 0x404} << QStringList{"TrayMsgBoxClick(true)"};
        // Unknown codes, including 0 and negative values, are ignored.
        QTest::newRow("unknown codes") << QList<int>{0, -1, 0x20A, 0x400, 0x406} << QStringList{};
    }
    void callbacksRaiseEvents()
    {
        QFETCH(QList<int>, codes);
        QFETCH(QStringList, events);
        RecordingTrayShell shell;
        kestroMsgTips tips(&shell);
        EventLog log(tips);
        for (int code : codes)
            shell.play(code);
        QCOMPARE(log.events, events);
    }

    void notices()
    {
        // With no tips object, showNotice must return without touching anything.
        showNotice(nullptr, QStringLiteral("nobody listens")); // must simply return

        RecordingTrayShell shell;
        kestroMsgTips tips(&shell);
        tips.SetTrayTip(QStringLiteral("Marovi"));
        const QString text = QStringLiteral("没有发现计划方案，请先组号！");
        showNotice(&tips, text);
        const TrayRecord &r = shell.calls.last().record;
        // The notice is sent as a modify on the existing icon, and the tooltip set before it goes
        // along unchanged.
        QCOMPARE(shell.calls.last().message, NIM_MODIFY);
        QCOMPARE(r.szInfo, toAnsi(text));
        QCOMPARE(r.szInfoTitle, toAnsi(QStringLiteral("Tavik提示")));
        QCOMPARE(r.dwInfoFlags, 1u);
        QCOMPARE(r.uTimeout, 2000u);
        QCOMPARE(r.szTip, QByteArray("Marovi"));
    }
};

MAROVI_TEST_MAIN(TestKestroMsgTips)
#include "tst_kestromsgtips.moc"
