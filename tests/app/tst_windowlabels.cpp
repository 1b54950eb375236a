// The window's labels through clicks, keys and the press action: which of
// them run commands, and what each opens or runs.
#include "account/accountservice.h"
#include "account/loginpanel.h"
#include "account/signuppanel.h"
#include "app/mainwindow.h"
#include "page/pagescript.h"
#include "support/fakenotifier.h"
#include "support/fakes.h"
#include "support/testmain.h"
#include "support/windowharness.h"
#include "ui/labelstrip.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QSignalSpy>

#include <memory>

using namespace marovi;

namespace {

// The exact scripts the copy labels run on the page; page.scripts is compared against them text
// for text.
const QString kCodesScript = QStringLiteral("(function(){tavikMain.codesCopy.call(this);})()");
const QString kPlanScript = QStringLiteral("(function(){tavikMain.planCopy.call(this);})()");
// Notices shown once each copy has finished; the notifier's texts have to match them exactly.
const QString kCodesDone = QStringLiteral("号码已复制到剪切板，请直接ctrl+v粘贴即可");
const QString kPlanDone = QStringLiteral("计划方案已复制到剪切板，请直接ctrl+v粘贴即可");

} // namespace

class WindowLabelsTest : public QObject
{
    Q_OBJECT

private:
    // Made anew in init and dropped in cleanup, so the notifier's recorded notices start empty in
    // every test.
    std::unique_ptr<test::WindowHarness> m_harness;

private slots:
    void init() { m_harness = std::make_unique<test::WindowHarness>(); }

    void cleanup() { m_harness.reset(); }

    // Each row is a sequence of label clicks; the last panel label clicked decides which panel
    // shows, and Status, Announcement and ExportCaption open nothing.
    void labelsOpenThePanels_data()
    {
        QTest::addColumn<QList<WindowLabel>>("clicks");
        // Then a click on every caption of the panels.
        QTest::addColumn<bool>("captions");
        // Visibility of the login panel and the sign-up panel afterwards.
        QTest::addColumn<bool>("login");
        QTest::addColumn<bool>("signUp");
        QTest::newRow("login") << QList<WindowLabel>{WindowLabel::LogIn} << false << true << false;
        QTest::newRow("sign-up") << QList<WindowLabel>{WindowLabel::SignUp} << false << false
                                 << true;
        QTest::newRow("login while signing up")
            << QList<WindowLabel>{WindowLabel::SignUp, WindowLabel::LogIn} << false << true
            << false;
        // A second SignUp click keeps the sign-up panel open rather than closing it.
        QTest::newRow("sign-up twice")
            << QList<WindowLabel>{WindowLabel::SignUp, WindowLabel::SignUp} << false << false
            << true;
        QTest::newRow("other labels do nothing")
            << QList<WindowLabel>{WindowLabel::LogIn, WindowLabel::Status,
                                  WindowLabel::Announcement, WindowLabel::ExportCaption}
            << true << true << false;
        QTest::newRow("nothing opened")
            << QList<WindowLabel>{WindowLabel::Status, WindowLabel::Announcement,
                                  WindowLabel::ExportCaption}
            << true << false << false;
    }

    void labelsOpenThePanels()
    {
        QFETCH(QList<WindowLabel>, clicks);
        QFETCH(bool, captions);
        QFETCH(bool, login);
        QFETCH(bool, signUp);
        // The fake page records the scripts run and the reads made; the panel labels must touch
        // neither.
        test::FakePageScript page;
        auto window = m_harness->makeWindow(&page);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        for (WindowLabel name : clicks)
            QTest::mouseClick(window->labels()[name], Qt::LeftButton);
        if (captions) {
            // A click on a panel's caption, wherever it lies, runs nothing.
            for (QWidget *panel : {static_cast<QWidget *>(window->loginPanel()),
                                   static_cast<QWidget *>(window->signUpPanel())}) {
                // Emitting clicked directly reaches every ClickableLabel inside each panel,
                // whether or not it is shown.
                for (ClickableLabel *caption : panel->findChildren<ClickableLabel *>())
                    emit caption->clicked();
            }
        }
        // isVisibleTo(window) checks the frame's own shown state relative to the window, apart
        // from whether the window is on screen.
        QCOMPARE(
            window->findChild<QFrame *>(QStringLiteral("frame_login"))->isVisibleTo(window.get()),
            login);
        QCOMPARE(
            window->findChild<QFrame *>(QStringLiteral("frame_reg"))->isVisibleTo(window.get()),
            signUp);
        // Pending events are processed first, so a script queued by any of the clicks would be
        // recorded before the check.
        QCoreApplication::processEvents();
        QVERIFY(page.scripts.isEmpty());
        QCOMPARE(page.reads, 0);
    }

    // Opening one panel hides the other: LogIn after SignUp leaves only the login panel shown.
    void clicksReachTheDispatcher()
    {
        test::FakePageScript page;
        auto window = m_harness->makeWindow(&page);
        window->show();
        QTest::mouseClick(window->labels()[WindowLabel::SignUp], Qt::LeftButton);
        QVERIFY(window->signUpPanel()->isVisible());
        QTest::mouseClick(window->labels()[WindowLabel::LogIn], Qt::LeftButton);
        QVERIFY(window->loginPanel()->isVisible());
        QVERIFY(!window->signUpPanel()->isVisible());
    }

    // The labels of the window that run commands; Tab goes from one to the
    // next in their order on the window, passing over the caption between.
    void commandLabelsOfTheWindow()
    {
        test::FakePageScript page;
        auto window = m_harness->makeWindow(&page);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // Only these four labels are activatable; every other name in labels() has to report
        // false.
        const QList<WindowLabel> commands{WindowLabel::LogIn, WindowLabel::SignUp,
                                          WindowLabel::CopyBetNumbers, WindowLabel::CopyPlan};
        for (WindowLabel name : window->labels().names())
            QCOMPARE(window->labels()[name]->isActivatable(), commands.contains(name));

        window->labels()[WindowLabel::LogIn]->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window->labels()[WindowLabel::LogIn], Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window->labels()[WindowLabel::SignUp]);

        // After a login: the copy labels.
        emit window->accounts()->loggedIn(QStringLiteral("a"), QStringLiteral("b"));
        window->labels()[WindowLabel::CopyBetNumbers]->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), window->labels()[WindowLabel::CopyBetNumbers]);
        QTest::keyClick(window->labels()[WindowLabel::CopyBetNumbers], Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window->labels()[WindowLabel::CopyPlan]);
        // Shift+Backtab from CopyPlan goes back to CopyBetNumbers, so the focus order holds in
        // both directions.
        QTest::keyClick(window->labels()[WindowLabel::CopyPlan], Qt::Key_Backtab,
                        Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), window->labels()[WindowLabel::CopyBetNumbers]);
    }

    // The keyboard reaches what a click does: the panels open, the copy
    // runs.
    void enterRunsTheCommand()
    {
        test::FakePageScript page;
        page.globals[QStringLiteral("tzNums")] = ScriptValue::string(QStringLiteral("01 02"));
        auto window = m_harness->startWindow(&page);
        window->show();
        // Return on a label activates it as a click does.
        QTest::keyClick(window->labels()[WindowLabel::SignUp], Qt::Key_Return);
        QVERIFY(window->signUpPanel()->isVisible());
        // Space works as Return does.
        QTest::keyClick(window->labels()[WindowLabel::LogIn], Qt::Key_Space);
        QVERIFY(window->loginPanel()->isVisible());
        emit window->accounts()->loggedIn(QStringLiteral("a"), QStringLiteral("b"));
        QTest::keyClick(window->labels()[WindowLabel::CopyBetNumbers], Qt::Key_Return);
        // The copy finishes after the key press returns, so the notice is awaited; then exactly
        // one script, the codes script, has run.
        QTRY_COMPARE(m_harness->notifier.noticeTexts(), QStringList{kCodesDone});
        QCOMPARE(page.scripts, QStringList{kCodesScript});
    }

    // An accessibility client can press a label through its action interface, with the same effect
    // as a click.
    void pressActionOpensThePanel()
    {
        test::FakePageScript page;
        auto window = m_harness->makeWindow(&page);
        window->show();
        QAccessibleInterface *accessible =
            QAccessible::queryAccessibleInterface(window->labels()[WindowLabel::LogIn]);
        QVERIFY(accessible && accessible->actionInterface());
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(window->loginPanel()->isVisible());
    }

    // Each copy label is paired with the page global it copies, the script it runs and the notice
    // it shows.
    void copyLabelsRunTheCopyCommands_data()
    {
        QTest::addColumn<WindowLabel>("label");
        QTest::addColumn<QString>("global");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("notice");
        QTest::newRow("codes") << WindowLabel::CopyBetNumbers << "tzNums" << kCodesScript
                               << kCodesDone;
        QTest::newRow("plan") << WindowLabel::CopyPlan << "tzPlan" << kPlanScript << kPlanDone;
    }

    void copyLabelsRunTheCopyCommands()
    {
        QFETCH(WindowLabel, label);
        QFETCH(QString, global);
        QFETCH(QString, script);
        QFETCH(QString, notice);
        test::FakePageScript page;
        // The global's value is what has to end up on the clipboard.
        page.globals[global] = ScriptValue::string(QStringLiteral("01 02"));
        auto window = m_harness->startWindow(&page);
        // The clipboard is filled with other text first, so the later check proves the copy
        // replaced it.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        // The copy labels are shown after a login.
        window->labels()[label]->show();

        QTest::mouseClick(window->labels()[label], Qt::LeftButton);
        // The notice is awaited because the copy completes after the click has returned.
        QTRY_COMPARE(m_harness->notifier.noticeTexts(), QStringList{notice});
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("01 02"));
        QCOMPARE(page.scripts, QStringList{script});
    }
};

MAROVI_TEST_MAIN(WindowLabelsTest)
#include "tst_windowlabels.moc"
