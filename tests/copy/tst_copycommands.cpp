// The copy commands over a scripted page: what reaches the clipboard and
// the tray.
#include "copy/copycommands.h"
#include "page/pagescript.h"
#include "support/fakenotifier.h"
#include "support/fakes.h"
#include "support/testmain.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace marovi;

// Registering ScriptValue as a metatype lets it be a QTest data column and be fetched with QFETCH;
// without it, addColumn<ScriptValue> does not build.
Q_DECLARE_METATYPE(marovi::ScriptValue)

namespace {

// The two commands, as the copy labels run them.
enum class Command { Codes, Plan };

// The exact script text the command is expected to hand to the page when there is something to
// copy. It is compared word for word with page.scripts, so any change to the command's script must
// be made here too.
const QString kCodesScript = QStringLiteral("(function(){tavikMain.codesCopy.call(this);})()");
const QString kPlanScript = QStringLiteral("(function(){tavikMain.planCopy.call(this);})()");
const QString kCodesDone = QStringLiteral("号码已复制到剪切板，请直接ctrl+v粘贴即可");
const QString kPlanDone = QStringLiteral("计划方案已复制到剪切板，请直接ctrl+v粘贴即可");

} // namespace

class CopyCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the command, the value the page global holds, whether a copy happens, the
    // clipboard text expected afterwards and the single notice expected. Text is copied as it
    // stands, and text "0" counts as present. Undefined, null, empty text, number 0 and false all
    // count as nothing: the clipboard keeps "before" and the empty notice is shown.
    void copyCommands_data()
    {
        QTest::addColumn<Command>("command");
        QTest::addColumn<ScriptValue>("value");
        QTest::addColumn<bool>("copied");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("notice");
        const QString codesEmpty = QStringLiteral("没有发现可以复制的投注号码，请先组号！");
        const QString planEmpty = QStringLiteral("没有发现计划方案，请先组号！");
        // Builds a string ScriptValue from a UTF-8 literal, so the non-ASCII plan text in the rows
        // arrives intact.
        const auto text = [](const char *value) {
            return ScriptValue::string(QString::fromUtf8(value));
        };

        QTest::newRow("codes") << Command::Codes << text("01 02 03") << true << "01 02 03"
                               << kCodesDone;
        // The codes are not filtered on copy: "01,a 02" reaches the clipboard unchanged. The
        // export text, by contrast, drops such signs.
        QTest::newRow("codes unfiltered")
            << Command::Codes << text("01,a 02") << true << "01,a 02" << kCodesDone;
        QTest::newRow("codes text 0") << Command::Codes << text("0") << true << "0" << kCodesDone;
        QTest::newRow("codes number") << Command::Codes << ScriptValue::number(QStringLiteral("12"))
                                      << true << "12" << kCodesDone;
        QTest::newRow("codes undefined")
            << Command::Codes << ScriptValue() << false << "before" << codesEmpty;
        QTest::newRow("codes null")
            << Command::Codes << ScriptValue::null() << false << "before" << codesEmpty;
        QTest::newRow("codes empty")
            << Command::Codes << text("") << false << "before" << codesEmpty;
        QTest::newRow("codes 0") << Command::Codes << ScriptValue::number(QStringLiteral("0"))
                                 << false << "before" << codesEmpty;
        QTest::newRow("codes false")
            << Command::Codes << ScriptValue::boolean(false) << false << "before" << codesEmpty;
        QTest::newRow("plan") << Command::Plan << text("计划: 01-05") << true << "计划: 01-05"
                              << kPlanDone;
        QTest::newRow("plan text 0") << Command::Plan << text("0") << true << "0" << kPlanDone;
        // For the plan the same rule holds: text "0" is copied, but number 0 is treated as empty.
        QTest::newRow("plan number 0") << Command::Plan << ScriptValue::number(QStringLiteral("0"))
                                       << false << "before" << planEmpty;
        QTest::newRow("plan undefined")
            << Command::Plan << ScriptValue() << false << "before" << planEmpty;
    }

    void copyCommands()
    {
        QFETCH(Command, command);
        QFETCH(ScriptValue, value);
        QFETCH(bool, copied);
        QFETCH(QString, clipboard);
        QFETCH(QString, notice);
        // Codes are read from the tzNums global and the plan from tzPlan.
        const QString global =
            command == Command::Codes ? QStringLiteral("tzNums") : QStringLiteral("tzPlan");
        test::FakePageScript page;
        page.globals[global] = value;
        // The page's own copy function changes the global and the clipboard.
        page.onScript = [&page, global](const QString &) {
            page.globals[global] = ScriptValue::string(QStringLiteral("changed"));
            QGuiApplication::clipboard()->setText(QStringLiteral("from the page"));
        };
        test::FakeNotifier notifier;
        notifier.showIcon(QIcon(), QStringLiteral("Marovi"));
        CopyCommands commands(&page, &notifier);
        // The clipboard is set after the commands exist, so rows that copy nothing can check that
        // it stays "before".
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));

        if (command == Command::Codes)
            commands.copyCodes();
        else
            commands.copyPlan();
        // QTRY because the read answers through the event loop. Exactly one notice must come.
        QTRY_COMPARE(notifier.noticeTexts(), QStringList{notice});
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
        // The page's copy script is run only when there was something to copy; an empty value runs
        // no script.
        const QStringList scripts =
            copied ? QStringList{command == Command::Codes ? kCodesScript : kPlanScript}
                   : QStringList{};
        QCOMPARE(page.scripts, scripts);
        // One read of the global per command, even though the script changes it afterwards.
        QCOMPARE(page.reads, 1);
    }

    void copyGoesOnWhenThePageDoesNotAnswer()
    {
        test::FakePageScript page;
        page.globals[QStringLiteral("tzNums")] = ScriptValue::string(QStringLiteral("3 4"));
        test::FakeNotifier notifier;
        notifier.showIcon(QIcon(), QStringLiteral("Marovi"));
        CopyCommands commands(&page, &notifier);
        // While holding, the fake page keeps every answer back until release().
        page.holding = true;
        commands.copyCodes();
        page.release(); // the read answers
        page.answering = false;
        page.release(); // the page function never does
        // Clipboard and notice come from the read alone, so the command does not wait for the page
        // function's answer.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("3 4"));
        QCOMPARE(notifier.noticeTexts(), QStringList{kCodesDone});
    }
};

MAROVI_TEST_MAIN(CopyCommandsTest)
#include "tst_copycommands.moc"
