// The label dispatcher through clicks on the window, and the copy commands
// over a scripted page.
#include "account/accountpanels.h"
#include "app/mainwindow.h"
#include "copy/copycommands.h"
#include "page/pagescript.h"
#include "support/fakenotifier.h"
#include "support/fakes.h"
#include "support/testmain.h"
#include "support/windowharness.h"
#include "ui/tipslabel.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QSignalSpy>

#include <memory>

using namespace marovi;

// Registering ScriptValue as a metatype lets copyCommands_data use it as a column type and lets
// copyCommands QFETCH it.
Q_DECLARE_METATYPE(marovi::ScriptValue)

namespace {

// The exact script text the codes command must hand to the page; page.scripts is compared string
// for string, so any change in spacing or wording fails every copy test.
const QString kCodesScript = QStringLiteral("(function(){tavikMain.codesCopy.call(this);})()");
const QString kPlanScript = QStringLiteral("(function(){tavikMain.planCopy.call(this);})()");
// The notice the notifier must show after the codes are copied; noticeTexts is compared exactly,
// and only this one notice may appear.
const QString kCodesDone = QStringLiteral("号码已复制到剪切板，请直接ctrl+v粘贴即可");
const QString kPlanDone = QStringLiteral("计划方案已复制到剪切板，请直接ctrl+v粘贴即可");

// A left click on label `index` of the window. An index without a label
// cannot be clicked: it reaches the dispatcher through the array's signal,
// as a click on it would.
void clickLabel(MainWindow &window, int index)
{
    // labels() yields null for an index that has no label, such as 99 or -1 in the data rows, so
    // those indexes take the else branch.
    if (TipsLabel *label = window.labels()[index])
        QTest::mouseClick(label, Qt::LeftButton);
    else
        emit window.labels().clicked(index);
}

} // namespace

// Drives the window's labels by mouse, keyboard and the accessibility press action, and checks
// what reaches the TipsLabels clicked signal and the account panels. It also runs CopyCommands
// against a FakePageScript and checks the clipboard, the notices, and the scripts and reads the
// page saw.
class LabelActionsTest : public QObject
{
    Q_OBJECT

private:
    // Built again by init before each test and dropped by cleanup after it, so notices recorded by
    // its notifier never carry over from one test to the next.
    std::unique_ptr<test::WindowHarness> m_harness;

private slots:
    void init() { m_harness = std::make_unique<test::WindowHarness>(); }

    void cleanup() { m_harness.reset(); }

    void labelsOpenThePanels_data()
    {
        // Label indexes clicked in this order, each through clickLabel.
        QTest::addColumn<QList<int>>("clicks");
        // Visibility of the login panel and the sign-up panel afterwards.
        QTest::addColumn<bool>("login");
        QTest::addColumn<bool>("signUp");
        QTest::newRow("login") << QList<int>{1} << true << false;
        QTest::newRow("sign-up") << QList<int>{2} << false << true;
        // Login after sign-up swaps the panels: only the login panel is left visible.
        QTest::newRow("login while signing up") << QList<int>{2, 1} << true << false;
        // A second sign-up click keeps the panel open rather than toggling it shut.
        QTest::newRow("sign-up twice") << QList<int>{2, 2} << false << true;
        // Once login is open, clicks on captions, on missing labels and on out-of-range indexes
        // leave it open and do not open sign-up.
        QTest::newRow("other labels do nothing")
            << QList<int>{1, 0, 4, 6, 24, 99, -1} << true << false;
        // Labels 0, 3, 4 and 6 open neither panel.
        QTest::newRow("nothing opened") << QList<int>{0, 3, 4, 6} << false << false;
    }

    void labelsOpenThePanels()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(bool, login);
        QFETCH(bool, signUp);
        test::FakePageScript page;
        auto window = m_harness->makeWindow(&page);
        window->show();
        // The window must be exposed before QTest mouse clicks land on its labels.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        for (int index : clicks)
            clickLabel(*window, index);
        // isVisibleTo compares the frame's visibility relative to the window, so the result does
        // not depend on the window's own state on screen.
        QCOMPARE(
            window->findChild<QFrame *>(QStringLiteral("frame_login"))->isVisibleTo(window.get()),
            login);
        QCOMPARE(
            window->findChild<QFrame *>(QStringLiteral("frame_reg"))->isVisibleTo(window.get()),
            signUp);
        // Letting queued events run first means a deferred page call would also be caught: opening
        // the panels must never run a script or read the page.
        QCoreApplication::processEvents();
        QVERIFY(page.scripts.isEmpty());
        QCOMPARE(page.reads, 0);
    }

    void clicksReachTheDispatcher()
    {
        test::FakePageScript page;
        auto window = m_harness->makeWindow(&page);
        window->show();
        QTest::mouseClick(window->labels()[2], Qt::LeftButton);
        // Here real mouse clicks go through the labels themselves, never through the signal
        // fallback in clickLabel.
        QVERIFY(window->accounts()->signUpFrame()->isVisible());
        QTest::mouseClick(window->labels()[1], Qt::LeftButton);
        QVERIFY(window->accounts()->loginFrame()->isVisible());
        // Opening login hides sign-up, as in the "login while signing up" row.
        QVERIFY(!window->accounts()->signUpFrame()->isVisible());
    }

    // Tab reaches the labels that run commands, in their order on the
    // window, and no other label.
    void tabReachesTheCommandLabels()
    {
        test::FakePageScript page;
        auto window = m_harness->makeWindow(&page);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // Every label the array holds is checked: exactly 1, 2, 5 and 7 (login, sign-up, copy
        // codes, copy plan) are activatable and in the tab chain.
        for (int index : window->labels().indexes()) {
            const bool command = QList<int>{1, 2, 5, 7}.contains(index);
            QCOMPARE(window->labels()[index]->isActivatable(), command);
            QCOMPARE(bool(window->labels()[index]->focusPolicy() & Qt::TabFocus), command);
            // A click runs the command without taking the focus.
            QVERIFY(!(window->labels()[index]->focusPolicy() & Qt::ClickFocus));
        }

        // TabFocusReason puts the focus on label 1 as Tab itself would, before Tab is pressed.
        window->labels()[1]->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), window->labels()[1]);
        QTest::keyClick(window->labels()[1], Qt::Key_Tab);
        // Tab goes from the login label straight to the sign-up label.
        QCOMPARE(QApplication::focusWidget(), window->labels()[2]);

        // After a login: the copy labels, passing over the caption between.
        emit window->accounts()->loggedIn(QStringLiteral("a"), QStringLiteral("b"));
        // Labels 5 and 7 are shown only after the login above, so before it they could not take
        // the focus.
        window->labels()[5]->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), window->labels()[5]);
        QTest::keyClick(window->labels()[5], Qt::Key_Tab);
        // Tab skips the export caption, label 6, between the two copy labels.
        QCOMPARE(QApplication::focusWidget(), window->labels()[7]);
        // Shift+Backtab walks the same chain in reverse, back to label 5.
        QTest::keyClick(window->labels()[7], Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), window->labels()[5]);
    }

    void keysRunTheLabels_data()
    {
        QTest::addColumn<int>("label");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        // Indexes the clicked signal must carry, in order; an empty list means the key must do
        // nothing.
        QTest::addColumn<QList<int>>("clicks");
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        QTest::newRow("Enter on login") << 1 << int(Qt::Key_Return) << none << QList<int>{1};
        QTest::newRow("Space on sign-up") << 2 << int(Qt::Key_Space) << none << QList<int>{2};
        // Keypad Enter arrives with KeypadModifier set, and it must still count as Enter.
        QTest::newRow("keypad Enter on copy codes")
            << 5 << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier)
            << QList<int>{5};
        QTest::newRow("Space on copy plan") << 7 << int(Qt::Key_Space) << none << QList<int>{7};
        QTest::newRow("another key") << 1 << int(Qt::Key_A) << none << QList<int>{};
        // A modifier other than the keypad one stops Return from running the label.
        QTest::newRow("Ctrl+Enter") << 1 << int(Qt::Key_Return)
                                    << Qt::KeyboardModifiers(Qt::ControlModifier) << QList<int>{};
        // A caption ignores Enter, because it is not a command label.
        QTest::newRow("a caption") << 0 << int(Qt::Key_Return) << none << QList<int>{};
    }

    void keysRunTheLabels()
    {
        QFETCH(int, label);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QList<int>, clicks);
        test::FakePageScript page;
        auto window = m_harness->makeWindow(&page);
        // The login shows the copy labels 5 and 7.
        emit window->accounts()->loggedIn(QStringLiteral("a"), QStringLiteral("b"));
        // A hidden label does nothing, and the login label is hidden after a login, so the label
        // under test is shown again for the key alone to decide.
        window->labels()[label]->show();
        window->show();
        // Each clicked emission carries the label index as its first argument, collected below in
        // order.
        QSignalSpy spy(&window->labels(), &TipsLabels::clicked);
        QTest::keyClick(window->labels()[label], Qt::Key(key), modifiers);
        QList<int> got;
        for (const QVariantList &args : spy)
            got << args.at(0).toInt();
        QCOMPARE(got, clicks);
    }

    // The keyboard reaches what a click does: the panels open, the copy
    // runs.
    void enterRunsTheCommand()
    {
        test::FakePageScript page;
        // tzNums holds the codes the copy reads; without it the codes notice would be the empty
        // one.
        page.globals[QStringLiteral("tzNums")] = ScriptValue::string(QStringLiteral("01 02"));
        auto window = m_harness->startWindow(&page);
        window->show();
        QTest::keyClick(window->labels()[2], Qt::Key_Return);
        QVERIFY(window->accounts()->signUpFrame()->isVisible());
        QTest::keyClick(window->labels()[1], Qt::Key_Space);
        QVERIFY(window->accounts()->loginFrame()->isVisible());
        // The login shows copy label 5 so that Return can reach it.
        emit window->accounts()->loggedIn(QStringLiteral("a"), QStringLiteral("b"));
        QTest::keyClick(window->labels()[5], Qt::Key_Return);
        // QTRY_COMPARE polls, because the notice can come after keyClick returns.
        QTRY_COMPARE(m_harness->notifier.noticeTexts(), QStringList{kCodesDone});
        QCOMPARE(page.scripts, QStringList{kCodesScript});
    }

    // What assistive technology sees of the labels, and its press action.
    void labelsOnTheAccessibilityInterface_data()
    {
        QTest::addColumn<int>("label");
        QTest::addColumn<bool>("command");
        QTest::addColumn<bool>("shown"); // shown, or (false) hidden as at start
        QTest::newRow("login") << 1 << true << true;
        QTest::newRow("sign-up") << 2 << true << true;
        QTest::newRow("copy codes") << 5 << true << true;
        QTest::newRow("copy plan") << 7 << true << true;
        // Captions are not commands, so they get StaticText and no press action.
        QTest::newRow("start-up caption") << 0 << false << true;
        QTest::newRow("export caption") << 6 << false << true;
        // A hidden label does nothing, whoever presses it: the copy labels
        // before a login, the login label after one.
        QTest::newRow("copy codes hidden") << 5 << true << false;
        QTest::newRow("copy plan hidden") << 7 << true << false;
        QTest::newRow("login hidden") << 1 << true << false;
    }

    void labelsOnTheAccessibilityInterface()
    {
        QFETCH(int, label);
        QFETCH(bool, command);
        QFETCH(bool, shown);
        test::FakePageScript page;
        auto window = m_harness->makeWindow(&page);
        window->show();
        TipsLabel *widget = window->labels()[label];
        // Setting visibility before the interface is queried means its state already reflects
        // shown or hidden.
        widget->setVisible(shown);
        QSignalSpy spy(&window->labels(), &TipsLabels::clicked);

        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(accessible);
        QCOMPARE(accessible->object(), widget);
        QCOMPARE(accessible->text(QAccessible::Name), widget->text());
        // Command labels show as buttons to assistive technology, and captions as static text.
        QCOMPARE(accessible->role(), command ? QAccessible::Button : QAccessible::StaticText);
        QCOMPARE(bool(accessible->state().focusable), command);
        QAccessibleActionInterface *actions = accessible->actionInterface();
        QVERIFY(actions);
        // The press action is listed only for a shown command label.
        QCOMPARE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()),
                 command && shown);
        QCOMPARE(bool(accessible->state().invisible), !shown);

        // The press action, then a click's own way in.
        actions->doAction(QAccessibleActionInterface::pressAction());
        // activate is the path a click takes, and it is tried even where the press action is
        // absent.
        widget->activate();
        // Worked counts: a shown command emits twice (press, then activate), a shown caption once
        // (activate only), and a hidden label never.
        QCOMPARE(spy.count(), shown ? (command ? 2 : 1) : 0);
        // The first emission names the label pressed, whether it came from the press or from
        // activate.
        if (shown)
            QCOMPARE(spy.at(0).at(0).toInt(), label);
    }

    void pressActionOpensThePanel()
    {
        test::FakePageScript page;
        auto window = m_harness->makeWindow(&page);
        window->show();
        QAccessibleInterface *accessible =
            QAccessible::queryAccessibleInterface(window->labels()[1]);
        QVERIFY(accessible && accessible->actionInterface());
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The press action on label 1 opens the login panel, just as a click does.
        QVERIFY(window->accounts()->loginFrame()->isVisible());
    }

    void copyLabelsRunTheCopyCommands_data()
    {
        QTest::addColumn<int>("label");
        // The page global the command reads: tzNums for codes, tzPlan for the plan.
        QTest::addColumn<QString>("global");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("notice");
        QTest::newRow("codes") << 5 << "tzNums" << kCodesScript << kCodesDone;
        QTest::newRow("plan") << 7 << "tzPlan" << kPlanScript << kPlanDone;
    }

    void copyLabelsRunTheCopyCommands()
    {
        QFETCH(int, label);
        QFETCH(QString, global);
        QFETCH(QString, script);
        QFETCH(QString, notice);
        test::FakePageScript page;
        page.globals[global] = ScriptValue::string(QStringLiteral("01 02"));
        auto window = m_harness->startWindow(&page);
        // Seeding the clipboard proves that the value checked below was written by the copy.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        // The copy labels are shown after a login.
        window->labels()[label]->show();

        // A mouse click on the copy label goes through the window's dispatcher to the copy
        // command.
        QTest::mouseClick(window->labels()[label], Qt::LeftButton);
        QTRY_COMPARE(m_harness->notifier.noticeTexts(), QStringList{notice});
        // The clipboard gets the global's value read from the page, not anything produced by the
        // script.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("01 02"));
        QCOMPARE(page.scripts, QStringList{script});
    }

    void copyCommands_data()
    {
        QTest::addColumn<int>("label");
        QTest::addColumn<ScriptValue>("value");
        QTest::addColumn<bool>("copied");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("notice");
        const QString codesEmpty = QStringLiteral("没有发现可以复制的投注号码，请先组号！");
        const QString planEmpty = QStringLiteral("没有发现计划方案，请先组号！");
        // Builds a string ScriptValue from UTF-8 source text, which the plan row's non-ASCII
        // literal needs.
        const auto text = [](const char *value) {
            return ScriptValue::string(QString::fromUtf8(value));
        };

        QTest::newRow("codes") << 5 << text("01 02 03") << true << "01 02 03" << kCodesDone;
        // The value is copied exactly as read: commas and letters are not stripped.
        QTest::newRow("codes unfiltered")
            << 5 << text("01,a 02") << true << "01,a 02" << kCodesDone;
        // A non-empty string copies even when it reads "0".
        QTest::newRow("codes text 0") << 5 << text("0") << true << "0" << kCodesDone;
        QTest::newRow("codes number")
            << 5 << ScriptValue::number(QStringLiteral("12")) << true << "12" << kCodesDone;
        // Undefined, null, an empty string, the number 0 and false all count as nothing to copy:
        // the clipboard keeps "before", no script runs, and the empty notice is shown.
        QTest::newRow("codes undefined") << 5 << ScriptValue() << false << "before" << codesEmpty;
        QTest::newRow("codes null") << 5 << ScriptValue::null() << false << "before" << codesEmpty;
        QTest::newRow("codes empty") << 5 << text("") << false << "before" << codesEmpty;
        QTest::newRow("codes 0") << 5 << ScriptValue::number(QStringLiteral("0")) << false
                                 << "before" << codesEmpty;
        QTest::newRow("codes false")
            << 5 << ScriptValue::boolean(false) << false << "before" << codesEmpty;
        QTest::newRow("plan") << 7 << text("计划: 01-05") << true << "计划: 01-05" << kPlanDone;
        QTest::newRow("plan text 0") << 7 << text("0") << true << "0" << kPlanDone;
        // Worked contrast with the "plan text 0" row: the number 0 is not copied, while the string
        // "0" is.
        QTest::newRow("plan number 0")
            << 7 << ScriptValue::number(QStringLiteral("0")) << false << "before" << planEmpty;
        QTest::newRow("plan undefined") << 7 << ScriptValue() << false << "before" << planEmpty;
    }

    // `label` names the command as the label that runs it: 5 the codes, 7
    // the plan.
    void copyCommands()
    {
        QFETCH(int, label);
        QFETCH(ScriptValue, value);
        QFETCH(bool, copied);
        QFETCH(QString, clipboard);
        QFETCH(QString, notice);
        // The data row gives only the label, so the global comes from it: 5 maps to tzNums,
        // anything else to tzPlan.
        const QString global = label == 5 ? QStringLiteral("tzNums") : QStringLiteral("tzPlan");
        test::FakePageScript page;
        page.globals[global] = value;
        // The page's own copy function changes the global and the clipboard.
        page.onScript = [&page, global](const QString &) {
            page.globals[global] = ScriptValue::string(QStringLiteral("changed"));
            QGuiApplication::clipboard()->setText(QStringLiteral("from the page"));
        };
        test::FakeNotifier notifier;
        notifier.showIcon(QIcon(), QStringLiteral("Marovi"));
        // CopyCommands runs here without a window, on the fake page and this notifier alone.
        CopyCommands commands(&page, &notifier);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));

        if (label == 5)
            commands.copyCodes();
        else
            commands.copyPlan();
        QTRY_COMPARE(notifier.noticeTexts(), QStringList{notice});
        // The clipboard must still hold the value read before the script, not the page's own "from
        // the page" write.
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
        // A script is expected only for rows that copy, and then it is that command's exact
        // script.
        const QStringList scripts =
            copied ? QStringList{label == 5 ? kCodesScript : kPlanScript} : QStringList{};
        QCOMPARE(page.scripts, scripts);
        // The global is read exactly once in every row, even when nothing ends up copied.
        QCOMPARE(page.reads, 1);
    }

    void copyGoesOnWhenThePageDoesNotAnswer()
    {
        test::FakePageScript page;
        page.globals[QStringLiteral("tzNums")] = ScriptValue::string(QStringLiteral("3 4"));
        test::FakeNotifier notifier;
        notifier.showIcon(QIcon(), QStringLiteral("Marovi"));
        CopyCommands commands(&page, &notifier);
        // While holding, the page's answers wait until release is called.
        page.holding = true;
        commands.copyCodes();
        page.release(); // the read answers
        page.answering = false;
        page.release(); // the page function never does
        // Both checks run without polling: the copy and its notice are done even though the script
        // call never gets an answer.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("3 4"));
        QCOMPARE(notifier.noticeTexts(), QStringList{kCodesDone});
    }
};

MAROVI_TEST_MAIN(LabelActionsTest)
#include "tst_labelactions.moc"
