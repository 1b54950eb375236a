// The strip of clickable labels on a small window of its own: what a click,
// the keyboard and assistive technology do with a label.
#include "support/testmain.h"
#include "ui/labelstrip.h"

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>

#include <memory>

using namespace marovi;

namespace {

// A row of labels as the window has them: commands and captions between.
struct StripFixture {
    // Builds six labels side by side on the window, commands and captions mixed, then marks the
    // four commands activatable; the test methods rely on this layout for Tab order and on the
    // activatable set matching isCommand.
    StripFixture()
    {
        // The x of the next label; each pass moves it by 100, so after the six labels it is 600,
        // the window's width.
        int left = 0;
        for (WindowLabel name :
             {WindowLabel::LogIn, WindowLabel::Status, WindowLabel::SignUp,
              WindowLabel::CopyBetNumbers, WindowLabel::ExportCaption, WindowLabel::CopyPlan}) {
            // The window is passed as the parent, so each label is a child widget of the window,
            // and labelObjectName gives it the object name checked in labelsAreNamedByTheirNumber.
            ClickableLabel *label = strip.add(name, &window, labelObjectName(name));
            // Labels are 90 wide at steps of 100, leaving a 10 px gap, so a mouse click at one
            // label's centre reaches that label alone.
            label->setGeometry(left, 0, 90, 20);
            left += 100;
        }
        // The same four names that isCommand accepts; tabReachesTheCommandLabels checks each label
        // against isCommand, so both lists must change together.
        for (WindowLabel name : {WindowLabel::LogIn, WindowLabel::SignUp,
                                 WindowLabel::CopyBetNumbers, WindowLabel::CopyPlan})
            strip[name]->setActivatable(true);
        window.resize(left, 20);
    }

    // The names that the strip's clicks carried.
    static QList<WindowLabel> clicked(const QSignalSpy &spy)
    {
        // Each spy entry holds one emission's arguments; the first is converted back to a
        // WindowLabel, keeping the order of emission.
        QList<WindowLabel> names;
        for (const QVariantList &arguments : spy)
            names << arguments.at(0).value<WindowLabel>();
        return names;
    }

    // The window is declared before the strip, so it exists when the constructor body adds labels
    // to it, and the strip is destroyed before the window.
    QWidget window;
    LabelStrip strip;
};

// Mirrors the activatable set made in the fixture; the tests derive their expected role, focus and
// press action from this answer.
bool isCommand(WindowLabel name)
{
    return name == WindowLabel::LogIn || name == WindowLabel::SignUp ||
           name == WindowLabel::CopyBetNumbers || name == WindowLabel::CopyPlan;
}

} // namespace

class LabelStripTest : public QObject
{
    Q_OBJECT

private slots:
    void labelsAreNamedByTheirNumber()
    {
        StripFixture f;
        QCOMPARE(f.strip[WindowLabel::LogIn]->objectName(), QStringLiteral("tips_label_1"));
        QCOMPARE(f.strip[WindowLabel::CopyBetNumbers]->objectName(),
                 QStringLiteral("tips_label_5"));
        // Announcement is never added, so the lookup gives a null pointer rather than failing.
        QCOMPARE(f.strip[WindowLabel::Announcement], nullptr);
        // The expected order puts Status before LogIn, although LogIn was added first, so names()
        // does not follow the order of add calls.
        QCOMPARE(f.strip.names(),
                 (QList<WindowLabel>{WindowLabel::Status, WindowLabel::LogIn, WindowLabel::SignUp,
                                     WindowLabel::CopyBetNumbers, WindowLabel::ExportCaption,
                                     WindowLabel::CopyPlan}));
        // Captions may come from the service: never read as markup.
        for (WindowLabel name : f.strip.names())
            QCOMPARE(f.strip[name]->textFormat(), Qt::PlainText);
    }

    void clicksCarryTheLabel()
    {
        StripFixture f;
        f.window.show();
        // Mouse clicks are only delivered once the window is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QSignalSpy spy(&f.strip, &LabelStrip::clicked);
        QTest::mouseClick(f.strip[WindowLabel::SignUp], Qt::LeftButton);
        // The Status caption is not activatable, yet a left click on it is still expected to emit.
        QTest::mouseClick(f.strip[WindowLabel::Status], Qt::LeftButton);
        // A right click emits nothing, so the spy ends with two names.
        QTest::mouseClick(f.strip[WindowLabel::LogIn], Qt::RightButton);
        QCOMPARE(StripFixture::clicked(spy),
                 (QList<WindowLabel>{WindowLabel::SignUp, WindowLabel::Status}));
    }

    // Tab reaches the labels that run commands, in their order on the
    // window, and no other label.
    void tabReachesTheCommandLabels()
    {
        StripFixture f;
        f.window.show();
        f.window.activateWindow();
        // Focus changes and QApplication::focusWidget only take effect in the active window.
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        for (WindowLabel name : f.strip.names()) {
            QCOMPARE(f.strip[name]->isActivatable(), isCommand(name));
            QCOMPARE(bool(f.strip[name]->focusPolicy() & Qt::TabFocus), isCommand(name));
            // A click runs the command without taking the focus.
            QVERIFY(!(f.strip[name]->focusPolicy() & Qt::ClickFocus));
        }

        f.strip[WindowLabel::LogIn]->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), f.strip[WindowLabel::LogIn]);
        // Over the captions between.
        QTest::keyClick(f.strip[WindowLabel::LogIn], Qt::Key_Tab);
        // Status sits between LogIn and SignUp on the window, but it has no Tab focus, so Tab
        // passes over it.
        QCOMPARE(QApplication::focusWidget(), f.strip[WindowLabel::SignUp]);
        f.strip[WindowLabel::CopyBetNumbers]->setFocus(Qt::TabFocusReason);
        QTest::keyClick(f.strip[WindowLabel::CopyBetNumbers], Qt::Key_Tab);
        // ExportCaption, at x 400, lies between x 300 and x 500 and is skipped the same way.
        QCOMPARE(QApplication::focusWidget(), f.strip[WindowLabel::CopyPlan]);
        QTest::keyClick(f.strip[WindowLabel::CopyPlan], Qt::Key_Backtab, Qt::ShiftModifier);
        // Shift+Backtab walks the same chain backwards, skipping ExportCaption again.
        QCOMPARE(QApplication::focusWidget(), f.strip[WindowLabel::CopyBetNumbers]);
    }

    void keysRunTheLabels_data()
    {
        QTest::addColumn<WindowLabel>("label");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QList<WindowLabel>>("clicks");
        // The flag type is named so the streamed value matches the modifiers column's type, which
        // QTest checks row by row.
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        QTest::newRow("Enter on login") << WindowLabel::LogIn << int(Qt::Key_Return) << none
                                        << QList<WindowLabel>{WindowLabel::LogIn};
        QTest::newRow("Space on sign-up") << WindowLabel::SignUp << int(Qt::Key_Space) << none
                                          << QList<WindowLabel>{WindowLabel::SignUp};
        // Keypad Enter arrives as Key_Enter with KeypadModifier, unlike the main Return key.
        QTest::newRow("keypad Enter on copy codes")
            << WindowLabel::CopyBetNumbers << int(Qt::Key_Enter)
            << Qt::KeyboardModifiers(Qt::KeypadModifier)
            << QList<WindowLabel>{WindowLabel::CopyBetNumbers};
        QTest::newRow("Space on copy plan") << WindowLabel::CopyPlan << int(Qt::Key_Space) << none
                                            << QList<WindowLabel>{WindowLabel::CopyPlan};
        // These three rows expect no emission: an unhandled key, Return held with Ctrl, and Return
        // on a caption.
        QTest::newRow("another key")
            << WindowLabel::LogIn << int(Qt::Key_A) << none << QList<WindowLabel>{};
        QTest::newRow("Ctrl+Enter")
            << WindowLabel::LogIn << int(Qt::Key_Return)
            << Qt::KeyboardModifiers(Qt::ControlModifier) << QList<WindowLabel>{};
        QTest::newRow("a caption")
            << WindowLabel::Status << int(Qt::Key_Return) << none << QList<WindowLabel>{};
    }

    void keysRunTheLabels()
    {
        QFETCH(WindowLabel, label);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QList<WindowLabel>, clicks);
        StripFixture f;
        f.window.show();
        QSignalSpy spy(&f.strip, &LabelStrip::clicked);
        // The key column holds an int, cast back here; the event is sent straight to the label, so
        // it does not need focus.
        QTest::keyClick(f.strip[label], Qt::Key(key), modifiers);
        QCOMPARE(StripFixture::clicked(spy), clicks);
    }

    // What assistive technology sees of the labels, and its press action.
    void labelsOnTheAccessibilityInterface_data()
    {
        QTest::addColumn<WindowLabel>("label");
        QTest::addColumn<bool>("shown"); // shown, or (false) hidden
        QTest::newRow("login") << WindowLabel::LogIn << true;
        QTest::newRow("sign-up") << WindowLabel::SignUp << true;
        QTest::newRow("copy codes") << WindowLabel::CopyBetNumbers << true;
        QTest::newRow("copy plan") << WindowLabel::CopyPlan << true;
        QTest::newRow("start-up caption") << WindowLabel::Status << true;
        QTest::newRow("export caption") << WindowLabel::ExportCaption << true;
        // A hidden label does nothing, whoever presses it.
        QTest::newRow("copy codes hidden") << WindowLabel::CopyBetNumbers << false;
        QTest::newRow("copy plan hidden") << WindowLabel::CopyPlan << false;
        QTest::newRow("login hidden") << WindowLabel::LogIn << false;
    }

    void labelsOnTheAccessibilityInterface()
    {
        QFETCH(WindowLabel, label);
        QFETCH(bool, shown);
        const bool command = isCommand(label);
        StripFixture f;
        f.window.show();
        ClickableLabel *widget = f.strip[label];
        // Visibility is set before the interface is queried, since the press action and the
        // invisible state are both expected to follow it.
        widget->setVisible(shown);
        QSignalSpy spy(&f.strip, &LabelStrip::clicked);

        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(accessible);
        QCOMPARE(accessible->object(), widget);
        QCOMPARE(accessible->text(QAccessible::Name), widget->text());
        QCOMPARE(accessible->role(), command ? QAccessible::Button : QAccessible::StaticText);
        QCOMPARE(bool(accessible->state().focusable), command);
        QAccessibleActionInterface *actions = accessible->actionInterface();
        QVERIFY(actions);
        // The press action is only listed for a command label that is shown.
        QCOMPARE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()),
                 command && shown);
        QCOMPARE(bool(accessible->state().invisible), !shown);

        // The press action, then a click's own way in.
        actions->doAction(QAccessibleActionInterface::pressAction());
        // activate is the path a click takes, tried after the press action so both routes are
        // counted.
        widget->activate();
        // Shown command: press plus activate give 2; shown caption: it has no press action, so 1;
        // hidden: 0 whichever way it is pressed.
        QCOMPARE(spy.count(), shown ? (command ? 2 : 1) : 0);
        // When nothing was emitted there is no entry to read, so the name is only checked for a
        // shown label.
        if (shown)
            QCOMPARE(spy.at(0).at(0).value<WindowLabel>(), label);
    }
};

MAROVI_TEST_MAIN(LabelStripTest)
#include "tst_labelstrip.moc"
