/*
 * Tests the main window end to end through a harness rebuilt for every test. The harness gives a
 * scripted server, a notifier that records tray icon state and notices, message boxes that record
 * each question and return a set answer, and a count of process ends. Each test gets a window from
 * makeWindow, whose start() has not run yet, or from startWindow, and drives it with tray actions,
 * clicks, resizes, close events or server replies. Before the startup delay fires, the status
 * label shows and the browser is hidden. When it fires, the plan page opens, the refresh starts
 * and the clock syncs.
 */
#include "account/accountservice.h"
#include "account/loginpanel.h"
#include "account/signuppanel.h"
#include "app/mainwindow.h"
#include "desktop/windowstatefile.h"
#include "export/exporttextbox.h"
#include "export/exportticker.h"
#include "page/mainweb.h"
#include "support/testmain.h"
#include "support/windowharness.h"
#include "tray/notifier.h"
#include "ui/labelstrip.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <qpa/qwindowsysteminterface.h>

#include <memory>

using namespace marovi;
using namespace std::chrono_literals;

// Each private slot is one test, or the data table of the test with the same name without "_data".
// QtTest runs init before each one and cleanup after it.
class MainWindowTest : public QObject
{
    Q_OBJECT

private:
    // A new harness for every test and every data row, so folders, server replies and recorded
    // notices never carry over from one test to the next.
    std::unique_ptr<test::WindowHarness> m_harness;

    // Logs in through the login panel, the service accepting.
    static bool logIn(MainWindow &window, const QString &account, const QString &password)
    {
        // The spy is made before the click. If the service answers during the click itself, the
        // signal is still caught.
        QSignalSpy loggedIn(window.accounts(), &AccountService::loggedIn);
        openLoginPanel(window.loginPanel(), window.signUpPanel());
        window.findChild<QLineEdit *>(QStringLiteral("login_user"))->setText(account);
        window.findChild<QLineEdit *>(QStringLiteral("login_pass"))->setText(password);
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("vip_login")),
                          Qt::LeftButton);
        // A signal already caught during the click counts at once. wait() only sees signals sent
        // after it is called, so calling it first would time out on a login that had already
        // finished.
        return !loggedIn.isEmpty() || loggedIn.wait(5000);
    }

private slots:
    // QtTest calls init before each data row as well, so every row starts from a new folder and
    // new recorders.
    void init() { m_harness = std::make_unique<test::WindowHarness>(); }

    // The window of each test is a local unique_ptr, so it is destroyed when the test returns,
    // before the harness it was built from.
    void cleanup() { m_harness.reset(); }

    // A started window before its delay has passed: title and settings path set, both timers
    // running, the page hidden and only the startup labels in sight.
    void loadLeavesTheWindowWaitingForTheDelay()
    {
        auto window = m_harness->startWindow();

        QCOMPARE(window->windowTitle(), QStringLiteral("Marovi(v1.6) "));
        QCOMPARE(window->config().settingsPath(),
                 m_harness->folder() + QStringLiteral("/cfg/cfg.ini"));
        QVERIFY(!window->browser()->mainPage()->silent());
        QVERIFY(window->startupTimer().isActive());
        // The default delay is 2000 ms. startupDelay lowers it through the harness options to keep
        // its run short.
        QCOMPARE(window->startupTimer().interval(), 2000);
        QVERIFY(window->heartbeat()->isActive());
        QCOMPARE(window->heartbeat()->period(), 1000ms);

        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The browser stays hidden until the startup timer fires. The status label carries the
        // waiting text until then.
        QVERIFY(!window->browser()->isVisible());
        QCOMPARE(window->labels()[WindowLabel::Status]->text(),
                 QStringLiteral("Tavik软件正在初始化，请稍等。。。"));
        for (WindowLabel shown : {WindowLabel::Status, WindowLabel::LogIn, WindowLabel::SignUp,
                                  WindowLabel::Announcement})
            QVERIFY2(window->labels()[shown]->isVisible(), qPrintable(labelObjectName(shown)));
        for (WindowLabel hidden :
             {WindowLabel::CopyBetNumbers, WindowLabel::ExportCaption, WindowLabel::CopyPlan})
            QVERIFY2(!window->labels()[hidden]->isVisible(), qPrintable(labelObjectName(hidden)));
        QVERIFY(!window->exportBox()->isVisible());
        QVERIFY(!window->findChild<QFrame *>(QStringLiteral("frame_login"))->isVisible());
        QVERIFY(!window->findChild<QFrame *>(QStringLiteral("frame_reg"))->isVisible());
        // The refresh counts its period from the end of the delay.
        QVERIFY(!window->refresh()->isStarted());
    }

    // The tray icon exists only between start() and closing. Notices sent outside that span are
    // dropped.
    void trayIconLivesFromStartupToUnload()
    {
        test::FakeNotifier &tray = m_harness->notifier;
        auto window = m_harness->makeWindow();
        // makeWindow gives a window that has not started, so this notice must reach neither the
        // icon nor the notice list.
        window->notifier()->notify(QStringLiteral("before"));
        QVERIFY(!tray.iconShown);
        QVERIFY(tray.toolTips.isEmpty());
        QVERIFY(tray.notices.isEmpty());

        QSignalSpy started(window.get(), &MainWindow::started);
        window->start();
        // started may come from the event loop rather than from inside start(), so the test waits
        // for it.
        QVERIFY(started.wait(5000));
        // Shown with the window's icon, and the tooltip is the caption of
        // that moment: the product title, before the full caption is set.
        QVERIFY(tray.iconShown);
        QVERIFY(!tray.icon.isNull());
        // Equal cache keys mean the tray was given the window's own icon, not just one that looks
        // alike.
        QCOMPARE(tray.icon.cacheKey(), window->windowIcon().cacheKey());
        // toolTips records every tooltip set. Exactly one entry means it was set once, with the
        // title before the version suffix was added.
        QCOMPARE(tray.toolTips, QStringList{QStringLiteral("Marovi")});
        QCOMPARE(window->windowTitle(), QStringLiteral("Marovi(v1.6) "));

        window->notifier()->notify(QStringLiteral("号码已复制到剪切板，请直接ctrl+v粘贴即可"));
        QCOMPARE(tray.notices.size(), 1);
        const Notice &notice = tray.notices[0];
        QCOMPARE(notice.title, QStringLiteral("Tavik提示"));
        QCOMPARE(notice.text, QStringLiteral("号码已复制到剪切板，请直接ctrl+v粘贴即可"));
        // Both sides are cast to int so that a mismatch prints as two numbers.
        QCOMPARE(int(notice.icon), int(Notice::Icon::Information));
        QCOMPARE(notice.duration, 2000ms);

        // Closing removes the icon exactly once. The notice after it must leave the count at one.
        window->closeWithoutAsking();
        QVERIFY(!tray.iconShown);
        QCOMPARE(tray.removals, 1);
        QVERIFY(!window->notifier()->isIconShown());
        window->notifier()->notify(QStringLiteral("after"));
        QCOMPARE(tray.notices.size(), 1);
    }

    // how picks the tray action: "left", "left double", "menu", "right" or "middle". back says
    // whether the window must come back. Only minimized rows expect it to stay away, so an
    // unchanged minimized state can be checked.
    void trayBringsTheWindowBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("minimized"); // minimized, else hidden
        QTest::addColumn<bool>("back");
        QTest::newRow("click, minimized") << "left" << true << true;
        QTest::newRow("click, hidden") << "left" << false << true;
        QTest::newRow("double click") << "left double" << true << true;
        QTest::newRow("menu, minimized") << "menu" << true << true;
        QTest::newRow("menu, hidden") << "menu" << false << true;
        QTest::newRow("right click opens the menu only") << "right" << true << false;
        QTest::newRow("middle click") << "middle" << true << false;
    }

    void trayBringsTheWindowBack()
    {
        QFETCH(QString, how);
        QFETCH(bool, minimized);
        QFETCH(bool, back);
        test::FakeNotifier &tray = m_harness->notifier;
        auto window = m_harness->startWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The window is grown past its design size, so the size checked after the restore is the
        // one the user chose.
        window->resize(window->size() + QSize(40, 30));
        // The resize can reach the window after a round trip to the window system, so the size is
        // polled.
        QTRY_COMPARE(window->size(), window->minimumSize() + QSize(40, 30));
        const QSize size = window->size();
        if (minimized)
            window->showMinimized();
        else
            window->hide();

        // Any how that is not "menu", "right" or "middle" is a left click, a double one when it
        // ends with "double". So "left double" becomes click(LeftButton, true).
        if (how == QLatin1String("menu"))
            tray.chooseShowWindow();
        else if (how == QLatin1String("right"))
            tray.click(Qt::RightButton, false);
        else if (how == QLatin1String("middle"))
            tray.click(Qt::MiddleButton, false);
        else
            tray.click(Qt::LeftButton, how.endsWith(QLatin1String("double")));

        if (back) {
            QVERIFY(window->isVisible());
            QVERIFY(!window->isMinimized());
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            QCOMPARE(window->size(), size);
        } else {
            // A right or middle click must not change the window. It stays minimized, as it was.
            QCOMPARE(window->isMinimized(), minimized);
        }
        // Bringing the window back never asks the close question and never ends the process.
        QVERIFY(m_harness->boxes.shown.isEmpty());
        QCOMPARE(m_harness->ended, 0);
    }

    // Before start() the tray has nothing to show, so a click and the menu's show item both leave
    // the window hidden.
    void trayBeforeTheStartupEndsLeavesTheWindow()
    {
        test::FakeNotifier &tray = m_harness->notifier;
        auto window = m_harness->makeWindow();
        tray.click(Qt::LeftButton, false);
        tray.chooseShowWindow();
        QVERIFY(!window->isVisible());
    }

    // answer is what the close question returns. minimized puts the window in the tray's usual
    // case before Quit is chosen.
    void trayQuitAsksTheCloseQuestion_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("minimized");
        QTest::newRow("OK") << true << false;
        QTest::newRow("Cancel") << false << false;
        QTest::newRow("OK, from a minimized window") << true << true;
        QTest::newRow("Cancel, from a minimized window") << false << true;
    }

    void trayQuitAsksTheCloseQuestion()
    {
        QFETCH(bool, answer);
        QFETCH(bool, minimized);
        auto window = m_harness->startWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        if (minimized)
            window->showMinimized();
        test::FakeMessageBoxes &boxes = m_harness->boxes;
        boxes.answer = answer;
        // Quit in the tray menu goes through the same question as the close box.
        m_harness->notifier.chooseQuit();

        // The close box's question, with the window brought back for it.
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].text, QStringLiteral("确认退出?"));
        QCOMPARE(boxes.shown[0].title, QStringLiteral("Marovi - 关闭提示"));
        QVERIFY(boxes.shown[0].confirm);
        // The window is restored for the question whatever the answer, so it is never minimized
        // afterwards.
        QVERIFY(!window->isMinimized());
        // OK ends the process once, hides the window, stops the heartbeat and removes the icon.
        // Cancel leaves all four as they were.
        QCOMPARE(m_harness->ended, answer ? 1 : 0);
        QCOMPARE(window->isVisible(), !answer);
        QCOMPARE(window->heartbeat()->isActive(), !answer);
        QCOMPARE(m_harness->notifier.iconShown, !answer);
    }

    // Sizes are given in twips, 1440 to the inch, so one twip is dpi / 1440 pixels. At 96 dpi that
    // is 1/15: the window is 15225/15 = 1015 by 9150/15 = 610 pixels, and the export box is at
    // 712, qRound(573.33) = 573, 201 wide and 34 high.
    void controlsAreScaledFromTwips()
    {
        auto window = m_harness->makeWindow();
        const double perTwip = window->logicalDpiX() / 1440.0;
        QCOMPARE(window->size(), QSize(qRound(15225 * perTwip), qRound(9150 * perTwip)));
        QCOMPARE(window->exportBox()->geometry(),
                 QRect(qRound(10680 * perTwip), qRound(8600 * perTwip), qRound(3015 * perTwip),
                       qRound(510 * perTwip)));
        QCOMPARE(window->labels()[WindowLabel::SignUp]->geometry().topLeft(),
                 QPoint(qRound(11640 * perTwip), qRound(8640 * perTwip)));
    }

    // The page grows with the window; the strip below it (labels, export
    // box, account panels) keeps its layout and stays at the bottom.
    void resizingKeepsTheStripAtTheBottom_data()
    {
        // growth is what the window really grows by. The last row asks for less than the design
        // size and gets zero growth, because the minimum size is the design size.
        QTest::addColumn<QSize>("resize");
        QTest::addColumn<QSize>("growth");
        QTest::newRow("wider and taller") << QSize(300, 200) << QSize(300, 200);
        QTest::newRow("taller") << QSize(0, 150) << QSize(0, 150);
        QTest::newRow("wider") << QSize(250, 0) << QSize(250, 0);
        QTest::newRow("smaller: no smaller than the design") << QSize(-100, -50) << QSize(0, 0);
    }

    void resizingKeepsTheStripAtTheBottom()
    {
        QFETCH(QSize, resize);
        QFETCH(QSize, growth);
        auto window = m_harness->startWindow();
        // As after a login: the copy labels and the export box in sight.
        emit window->accounts()->loggedIn(QStringLiteral("a"), QStringLiteral("b"));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QSize design = window->size();
        // The shown size equals the minimum size, which shows the window opens at its design size.
        QCOMPARE(window->minimumSize(), design);

        // Every widget of the bottom strip, whose places are recorded to check that they only move
        // down.
        QList<QWidget *> strip{window->exportBox(), window->loginPanel(), window->signUpPanel()};
        for (WindowLabel name :
             {WindowLabel::LogIn, WindowLabel::SignUp, WindowLabel::Announcement,
              WindowLabel::CopyBetNumbers, WindowLabel::ExportCaption, WindowLabel::CopyPlan})
            strip.append(window->labels()[name]);
        QList<QRect> stripPlaces;
        for (QWidget *widget : strip)
            stripPlaces.append(widget->geometry());
        const QRect page = window->browser()->geometry();
        // The status label is left out of the strip: it must keep its place however the window is
        // resized.
        const QRect notice = window->labels()[WindowLabel::Status]->geometry();

        window->resize(design + resize);
        QTRY_COMPARE(window->size(), design + growth);
        // The page keeps its top left corner and takes all of the growth, in both width and
        // height.
        QCOMPARE(window->browser()->geometry(), QRect(page.topLeft(), page.size() + growth));
        for (qsizetype i = 0; i < strip.size(); ++i)
            QCOMPARE(strip[i]->geometry(), stripPlaces[i].translated(0, growth.height()));
        QCOMPARE(window->labels()[WindowLabel::Status]->geometry(), notice);
        // The names other programs look for stay.
        QCOMPARE(window->findChild<QWidget *>(QStringLiteral("outplan")), window->exportBox());

        // And back to the design size: everything where the design has it.
        window->resize(design);
        // Going back to the design size must put every widget back where it started, with no drift
        // from the round trip.
        QTRY_COMPARE(window->size(), design);
        QCOMPARE(window->browser()->geometry(), page);
        for (qsizetype i = 0; i < strip.size(); ++i)
            QCOMPARE(strip[i]->geometry(), stripPlaces[i]);
    }

    // The size, place and maximized state come back from the state file at
    // the next start, and are saved when the window closes.
    void windowComesBackWhereItWas_data()
    {
        // offScreen saves a place far beyond the available screen area, to check the placement
        // fallback.
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<bool>("offScreen");
        QTest::newRow("placed") << false << false;
        QTest::newRow("maximized") << true << false;
        QTest::newRow("on a screen that is gone") << false << true;
    }

    void windowComesBackWhereItWas()
    {
        QFETCH(bool, maximized);
        QFETCH(bool, offScreen);
        // The state file path comes from the harness options that the window is built with, so the
        // test and the window use the same file.
        const WindowStateFile file(m_harness->windowOptions.windowStateFile);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // A window that is built and dropped within this statement gives the minimum size. The
        // margin keeps the saved size from being clamped up to the minimum.
        const QSize size = m_harness->makeWindow()->minimumSize() + QSize(120, 80);
        // 2000 pixels right of and below the bottom right corner of the available area lies off
        // every screen.
        const QPoint place = offScreen ? screen.bottomRight() + QPoint(2000, 2000)
                                       : screen.topLeft() + QPoint(30, 20);
        WindowState saved;
        saved.size = size;
        saved.position = place;
        saved.maximized = maximized;
        // Written before startWindow, so the window reads it when it starts.
        QVERIFY(file.write(saved));

        auto window = m_harness->startWindow();
        if (offScreen) {
            // On the screen there is, its top left corner in sight.
            QVERIFY(screen.contains(window->geometry().topLeft()));
        } else {
            // A place on the screen comes back exactly, size included.
            QCOMPARE(window->geometry(), QRect(place, size));
        }
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(window->isMaximized(), maximized);

        // Leaving the maximized state first makes the next geometry the normal one that gets
        // saved.
        if (maximized)
            window->showNormal();
        window->setGeometry(QRect(screen.topLeft() + QPoint(50, 40), size + QSize(10, 5)));
        QTRY_COMPARE(window->size(), size + QSize(10, 5));
        // Closing ends the process at once: the state is saved then, before
        // the pause after a move has passed.
        window->closeWithoutAsking();
        // The state read back is this last geometry, not the one loaded at start, and maximized is
        // cleared.
        QCOMPARE(m_harness->ended, 1);
        const std::optional<WindowState> read = file.read();
        QVERIFY(read);
        QCOMPARE(read->size, size + QSize(10, 5));
        QCOMPARE(read->position, std::optional(screen.topLeft() + QPoint(50, 40)));
        QVERIFY(!read->maximized);
    }

    // The tray menu's "开机自动启动" writes and removes the autostart entry,
    // and its check shows whether the entry is there.
    void trayItemStartsTheProgramAtLogin()
    {
        test::FakeNotifier &tray = m_harness->notifier;
        // The entry lives under the harness folder, so the test never touches a real autostart
        // folder.
        const QString entry = m_harness->folder() + QStringLiteral("/autostart/marovi.desktop");
        auto window = m_harness->startWindow();
        QCOMPARE(window->autostartEntry().path(), entry);
        // autostartChecks records every check state set on the item. One false means it was set
        // once at start, with no entry there.
        QCOMPARE(tray.autostartChecks, QList<bool>{false});

        tray.chooseAutostart();
        QVERIFY(QFile::exists(entry));
        QVERIFY(tray.isAutostartChecked());
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // The newlines on both sides make this a whole line: Exec with the quoted path of the
        // running program.
        QVERIFY2(
            text.contains("\nExec=\"" + QCoreApplication::applicationFilePath().toUtf8() + "\"\n"),
            text.constData());
        file.close();

        tray.chooseAutostart();
        QVERIFY(!QFile::exists(entry));
        QVERIFY(!tray.isAutostartChecked());

        // Made or removed by something else: the menu shows it when it opens.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The check is read again from the file system each time the menu opens.
        tray.openMenu();
        QVERIFY(tray.isAutostartChecked());
        QVERIFY(QFile::remove(entry));
        tray.openMenu();
        QVERIFY(!tray.isAutostartChecked());

        // An entry that cannot be written leaves the item clear.
        QVERIFY(QDir(m_harness->folder()).rmdir(QStringLiteral("autostart")));
        file.setFileName(m_harness->folder() + QStringLiteral("/autostart"));
        QVERIFY(file.open(QIODevice::WriteOnly)); // a file where the folder goes
        file.close();
        tray.chooseAutostart();
        QVERIFY(!tray.isAutostartChecked());
        // The failed write is recorded as a false check, not just left out of the list.
        QCOMPARE(tray.autostartChecks.last(), false);
    }

    // The copy labels overlap the export box, and they must be on top where they overlap, so a
    // click on them reaches the label.
    void copyLabelsStayAboveTheExportBox()
    {
        auto window = m_harness->makeWindow();
        // As after a login: the copy labels and the box beside them.
        emit window->accounts()->loggedIn(QStringLiteral("a"), QStringLiteral("b"));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        for (WindowLabel name : {WindowLabel::CopyBetNumbers, WindowLabel::CopyPlan}) {
            ClickableLabel *label = window->labels()[name];
            QVERIFY(label->geometry().intersects(window->exportBox()->geometry()));
            // The first character, where the box overlaps the label.
            const QPoint first = label->geometry().topLeft() + QPoint(2, label->height() / 2);
            QCOMPARE(window->childAt(first), label);
        }
    }

    void labelsShowServiceTextAsPlainText()
    {
        // The announcement of the service information reaches its label.
        m_harness->server().setResponse(
            "//spcenter/caieventhandle.php",
            test::ScriptedResponse::text(R"({"annouce":"<b>公告</b>"})"));
        auto window = m_harness->startWindow();
        // The markup from the service is shown as characters, not rendered.
        QCOMPARE(window->labels()[WindowLabel::Announcement]->text(),
                 QStringLiteral("<b>公告</b>"));
        // Every label, not only the announcement, is plain text. Service text cannot change how
        // any label is drawn.
        for (WindowLabel name : window->labels().names())
            QCOMPARE(window->labels()[name]->textFormat(), Qt::PlainText);
        QVERIFY(window->labels()[WindowLabel::Announcement]->wordWrap());
    }

    // Clicks reach the strip's clicked signal with the label's WindowLabel, in the order they were
    // made.
    void clicksReachTheDispatcherWithTheirIndex()
    {
        auto window = m_harness->makeWindow();
        QSignalSpy clicks(&window->labels(), &LabelStrip::clicked);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTest::mouseClick(window->labels()[WindowLabel::SignUp], Qt::LeftButton);
        QTest::mouseClick(window->labels()[WindowLabel::LogIn], Qt::LeftButton);
        QCOMPARE(clicks.count(), 2);
        // value<WindowLabel>() can read the signal argument only if WindowLabel is known to the
        // meta type system.
        QCOMPARE(clicks.at(0).at(0).value<WindowLabel>(), WindowLabel::SignUp);
        QCOMPARE(clicks.at(1).at(0).value<WindowLabel>(), WindowLabel::LogIn);
    }

    // planUrl holds {ACC} and {PASS} markers. expected is the address opened once the delay fires,
    // after a login with account and password when account is not empty.
    void startupDelay_data()
    {
        QTest::addColumn<QString>("planUrl");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expected");

        // With no login both markers become empty strings; the rest of the address is kept.
        QTest::newRow("markers removed before a login")
            << "http://127.0.0.1:9/plan?u={ACC}&p={PASS}"
            << ""
            << ""
            << "http://127.0.0.1:9/plan?u=&p=";
        QTest::newRow("no markers") << "http://127.0.0.1:9/plan?x=1"
                                    << "abc"
                                    << "pw"
                                    << "http://127.0.0.1:9/plan?x=1";
        QTest::newRow("every marker replaced") << "http://127.0.0.1:9/{ACC}?u={ACC}&p={PASS}"
                                               << "abc"
                                               << "pw"
                                               << "http://127.0.0.1:9/abc?u=abc&p=pw";
        // The account is put in first. Its own {PASS} then becomes part of the address and is
        // replaced by the password: u={ACC} → u=a{PASS} → u=apw.
        QTest::newRow("account replaced before password") << "http://127.0.0.1:9/plan?u={ACC}"
                                                          << "a{PASS}"
                                                          << "pw"
                                                          << "http://127.0.0.1:9/plan?u=apw";
        // An empty address opens nothing.
        QTest::newRow("empty shop url") << ""
                                        << ""
                                        << ""
                                        << "";
        // Only web addresses are opened: anything else is as an empty one.
        QTest::newRow("file: shop url") << "file:///etc/passwd"
                                        << ""
                                        << ""
                                        << "";
        QTest::newRow("chrome: shop url") << "chrome://crash"
                                          << ""
                                          << ""
                                          << "";
        QTest::newRow("javascript: shop url") << "javascript:document.title='x'"
                                              << ""
                                              << ""
                                              << "";
    }

    void startupDelay()
    {
        QFETCH(QString, planUrl);
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, expected);

        // The plan page address comes with the service information; the
        // account and password with a login.
        const QJsonObject info{{QStringLiteral("shop_url"), planUrl},
                               {QStringLiteral("annouce"), QStringLiteral("公告")}};
        m_harness->server().setResponse(
            "//spcenter/caieventhandle.php",
            test::ScriptedResponse::text(QJsonDocument(info).toJson(QJsonDocument::Compact)));
        // The login address answers "ok|", which logIn treats as a login that succeeds.
        m_harness->server().setResponse("/spcenter/taviksso.php",
                                        test::ScriptedResponse::text("ok|"));
        // Long enough for the login below, far shorter than the real 2 s.
        m_harness->windowOptions.startupDelay = 1000ms;
        auto window = m_harness->startWindow();
        // The spy counts how often the startup delay fires. It must be exactly once.
        QSignalSpy fired(&window->startupTimer(), &QTimer::timeout);
        // planUrl is kept as the service sent it. Markers are replaced only when the page is
        // opened.
        QCOMPARE(window->planUrl(), planUrl);
        window->show();
        // A login happens only in rows with an account, and within the 1000 ms delay, so the
        // replacement uses it.
        if (!account.isEmpty())
            QVERIFY(logIn(*window, account, password));
        QCOMPARE(window->accounts()->account(), account);
        QCOMPARE(window->accounts()->password(), password);

        // The clock as its sync after the delay sets it.
        QString clock;
        std::chrono::seconds untilRefresh{0};
        // The lambda captures by reference and keeps only the first answered sync. Later syncs
        // return early, because clock is no longer empty.
        connect(window->clock(), &NetworkClock::synced, window.get(), [&](bool answered) {
            if (!answered || !clock.isEmpty())
                return;
            clock = window->clock()->text();
            untilRefresh = window->refresh()->untilDue();
        });

        // QTRY polls for up to five seconds, well past the 1000 ms delay.
        QTRY_COMPARE(fired.count(), 1);
        QCOMPARE(window->browser()->navigatedUrl(), expected);
        QVERIFY(window->browser()->isVisible());
        QVERIFY(!window->labels()[WindowLabel::Status]->isVisible());
        QVERIFY(window->refresh()->isStarted());
        QCOMPARE(window->refresh()->period(), 600s);
        // Last, the clock: the next refresh is one refresh period ahead.
        QTRY_VERIFY(!clock.isEmpty());
        QCOMPARE(clock, QStringLiteral("2026-12-06 15:51:46"));
        // The full 600 s read at the sync shows the refresh period is counted from the moment the
        // clock is set.
        QCOMPARE(untilRefresh, 600s);
        QVERIFY(!window->startupTimer().isActive());
        // A short wait after the first firing must bring no second firing: the startup timer fires
        // once and stays stopped.
        QTest::qWait(20);
        QCOMPARE(fired.count(), 1);
        // The page shows what was opened, and nothing else.
        if (expected.isEmpty())
            QVERIFY2(window->browser()->url().isEmpty() ||
                         window->browser()->url() == QUrl(QStringLiteral("about:blank")),
                     qPrintable(window->browser()->url().toString()));
    }

    // The distributor code is read at every asking of the service
    // information; a login sends the code read last.
    void loginSendsTheDistributorCodeReadLast()
    {
        // Rewrites the whole settings file with only the [daili] code entry. It is true only if
        // the file opened and some bytes were written.
        const auto writeCode = [this](const QByteArray &code) {
            QFile file(m_harness->settingsPath());
            return file.open(QIODevice::WriteOnly) &&
                   file.write("[daili]\ncode=" + code + "\n") > 0;
        };
        // Goes through every recorded login request and keeps the last code= field, without its
        // five-character name. The result is the code sent by the latest login, or empty if none
        // sent one.
        const auto lastLoginCode = [this] {
            QByteArray code;
            for (const auto &request : m_harness->server().requests()) {
                if (request.path != "/spcenter/taviksso.php")
                    continue;
                for (const QByteArray &field : request.decodedTarget().split('&')) {
                    if (field.startsWith("code="))
                        code = field.mid(5);
                }
            }
            return code;
        };
        QVERIFY(writeCode("first"));
        m_harness->server().setResponse("/spcenter/taviksso.php",
                                        test::ScriptedResponse::text("ok|"));
        auto window = m_harness->startWindow();
        // distributorCode keeps every value read; last() is the one a login sends now.
        QCOMPARE(window->distributorCode().last(), QStringLiteral("first"));

        // Written while the program runs: not sent before the next refresh.
        QVERIFY(writeCode("second"));
        QVERIFY(logIn(*window, QStringLiteral("abc"), QStringLiteral("pw")));
        // The code written while running is not used yet. The login still sends the one read at
        // start.
        QCOMPARE(lastLoginCode(), QByteArray("first"));
        // The request count before the refresh; the refresh must ask the service again, and that
        // reads the file again.
        const int asked = m_harness->server().requestCount();
        window->refresh()->run();
        QTRY_VERIFY(m_harness->server().requestCount() > asked);
        QCOMPARE(window->distributorCode().last(), QStringLiteral("second"));
        QVERIFY(logIn(*window, QStringLiteral("abc"), QStringLiteral("pw")));
        // After that new read, a login sends the new code.
        QCOMPARE(lastLoginCode(), QByteArray("second"));
    }

    // fromWindowSystem sends a close event as the close box does. Otherwise closeWithoutAsking, as
    // at session end, is used. asked and ends are the expected results.
    void closing_data()
    {
        QTest::addColumn<bool>("fromWindowSystem");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("ends");
        QTest::newRow("close box, OK") << true << true << true << true;
        QTest::newRow("close box, Cancel") << true << false << true << false;
        QTest::newRow("session end or stop request") << false << false << false << true;
    }

    void closing()
    {
        QFETCH(bool, fromWindowSystem);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        QFETCH(bool, ends);

        auto window = m_harness->startWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        test::FakeMessageBoxes &boxes = m_harness->boxes;
        boxes.answer = answer;

        if (fromWindowSystem) {
            // Synchronous delivery runs the close handler before this call returns, so the checks
            // below see what it did.
            QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
                window->windowHandle());
        } else {
            window->closeWithoutAsking();
        }

        QCOMPARE(boxes.shown.size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(boxes.shown[0].text, QStringLiteral("确认退出?"));
            QCOMPARE(boxes.shown[0].title, QStringLiteral("Marovi - 关闭提示"));
            QVERIFY(boxes.shown[0].confirm);
        }
        QCOMPARE(m_harness->ended, ends ? 1 : 0);
        // Cancel keeps everything as it was.
        QCOMPARE(window->isVisible(), !ends);
        QCOMPARE(window->heartbeat()->isActive(), !ends);
        // In this short test the 2 s startup delay has not fired yet, so Cancel leaves it running
        // and ending stops it.
        QCOMPARE(window->startupTimer().isActive(), !ends);
    }
};

// The test class is declared in this .cpp file with Q_OBJECT, so the moc output for this file is
// included right after it.
MAROVI_TEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
