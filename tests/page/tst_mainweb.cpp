// The plan page's browser on a real page from a local server: no way back
// or forward through its history by the user, the history cleared when the
// client opens the page, a context menu with copy and reload only, and a
// reload that goes to the server.
#include "page/mainweb.h"
#include "support/httpserver.h"
#include "support/testmain.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>

#include <memory>

using namespace marovi;
using test::ScriptedHttpServer;
using test::ScriptedResponse;

namespace {

// A page that the browser would gladly keep in its cache for an hour.
ScriptedResponse cacheablePage(const QByteArray &name)
{
    return ScriptedResponse::text("<!doctype html><html><head><meta charset=\"utf-8\"></head>"
                                  "<body style=\"margin:0\"><p id=\"text\">page " +
                                      name +
                                      "</p><a id=\"next\" href=\"/\" style=\"display:block;"
                                      "height:100vh\">next</a></body></html>",
                                  200, "text/html; charset=utf-8")
        .withHeader("Cache-Control", "max-age=3600");
}

int requestsFor(const ScriptedHttpServer &server, const QByteArray &path)
{
    int count = 0;
    for (const test::RecordedRequest &request : server.requests())
        count += request.path == path;
    return count;
}

} // namespace

class MainWebTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ScriptedHttpServer> m_server;
    std::unique_ptr<MainWeb> m_web;
    // The path of every load that ended, in order.
    QStringList m_loads;

    QWidget *input() const { return m_web->focusProxy() ? m_web->focusProxy() : m_web.get(); }

    bool waitForLoad(const QString &path)
    {
        return QTest::qWaitFor([&] { return !m_loads.isEmpty() && m_loads.last() == path; }, 10000);
    }

    // The user follows a link of the plan site there: the page's own
    // navigation, with the user's click behind it (a history entry made
    // without one is passed over by the browser's own back and forward).
    bool pageGoesTo(const QString &path)
    {
        bool set = false;
        m_web->page()->runJavaScript(
            QStringLiteral("document.getElementById('next').href = '%1'; true;").arg(path),
            [&set](const QVariant &) { set = true; });
        if (!QTest::qWaitFor([&set] { return set; }, 10000))
            return false;
        const QPoint link(input()->width() / 2, input()->height() - 10);
        QTest::mouseClick(input(), Qt::LeftButton, Qt::NoModifier, link);
        return waitForLoad(path);
    }

private slots:
    void init()
    {
        m_server = std::make_unique<ScriptedHttpServer>();
        for (const char *name : {"a", "b", "c", "d"})
            m_server->setResponse(QByteArray("/") + name, cacheablePage(name));
        m_web = std::make_unique<MainWeb>();
        m_web->resize(400, 300);
        m_web->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_web.get()));
        m_loads.clear();
        connect(m_web->page(), &QWebEnginePage::loadingChanged, this,
                [this](const QWebEngineLoadingInfo &info) {
                    if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
                        m_loads << info.url().path();
                });
    }

    void cleanup()
    {
        m_web.reset();
        m_server.reset();
    }

    void noWayBackOrForwardForTheUser_data()
    {
        QTest::addColumn<QString>("way");
        for (const char *way : {"back button", "forward button", "Alt+Left", "Alt+Right",
                                "Back key", "Forward key", "back action", "forward action"})
            QTest::newRow(way) << QString::fromLatin1(way);
    }
    void noWayBackOrForwardForTheUser()
    {
        QFETCH(QString, way);
        m_web->navigate(m_server->url("/a?u=before-login"));
        QVERIFY(waitForLoad("/a"));
        // The page's own navigation inside the plan site stays as it is, its
        // own way back too: at b, with a behind and c ahead.
        QVERIFY(pageGoesTo("/b"));
        QVERIFY(pageGoesTo("/c"));
        m_web->page()->runJavaScript(QStringLiteral("history.back();"));
        QTRY_COMPARE(m_web->url().path(), QStringLiteral("/b"));
        QVERIFY(m_web->history()->canGoBack());
        QVERIFY(m_web->history()->canGoForward());
        m_web->setFocus();

        const QPoint centre = input()->rect().center();
        if (way.endsWith(QLatin1String("button"))) {
            const Qt::MouseButton button =
                way.startsWith(QLatin1String("back")) ? Qt::BackButton : Qt::ForwardButton;
            QTest::mousePress(input(), button, Qt::NoModifier, centre);
            QTest::mouseRelease(input(), button, Qt::NoModifier, centre);
        } else if (way.startsWith(QLatin1String("Alt+"))) {
            QTest::keyClick(input(),
                            way.endsWith(QLatin1String("Left")) ? Qt::Key_Left : Qt::Key_Right,
                            Qt::AltModifier);
        } else if (way.endsWith(QLatin1String("key"))) {
            QTest::keyClick(input(),
                            way.startsWith(QLatin1String("Back")) ? Qt::Key_Back : Qt::Key_Forward);
        } else {
            m_web
                ->pageAction(way.startsWith(QLatin1String("back")) ? QWebEnginePage::Back
                                                                   : QWebEnginePage::Forward)
                ->trigger();
        }
        // Nothing moves: a move would have begun well within this time.
        QTest::qWait(1500);
        QCOMPARE(m_web->url().path(), QStringLiteral("/b"));
        QCOMPARE(requestsFor(*m_server, "/a"), 1);
        QCOMPARE(requestsFor(*m_server, "/c"), 1);
    }

    void clientOpeningClearsTheHistory()
    {
        m_web->navigate(m_server->url("/a?u=before-login"));
        QVERIFY(waitForLoad("/a"));
        QVERIFY(pageGoesTo("/b"));
        // The login opens the plan page again: nothing from before it can
        // come back, by any route.
        m_web->navigate(m_server->url("/c?u=alice"));
        QVERIFY(waitForLoad("/c"));
        QCOMPARE(m_web->history()->count(), 1);
        QVERIFY(!m_web->history()->canGoBack());
        QVERIFY(!m_web->history()->canGoForward());
        m_web->page()->runJavaScript(QStringLiteral("history.back();"));
        QVERIFY(pageGoesTo("/d"));
        QCOMPARE(m_loads, (QStringList{"/a", "/b", "/c", "/d"}));
    }

    void contextMenuHoldsCopyAndReloadOnly_data()
    {
        QTest::addColumn<bool>("selection");
        QTest::addColumn<QStringList>("actions");
        QTest::newRow("nothing selected") << false << QStringList{"重新加载"};
        QTest::newRow("text selected") << true << QStringList{"copy", "重新加载"};
    }
    void contextMenuHoldsCopyAndReloadOnly()
    {
        QFETCH(bool, selection);
        QFETCH(QStringList, actions);
        m_web->navigate(m_server->url("/a"));
        QVERIFY(waitForLoad("/a"));
        if (selection) {
            m_web->page()->runJavaScript(QStringLiteral(
                "getSelection().selectAllChildren(document.getElementById('text'));"));
            QTRY_VERIFY(m_web->hasSelection());
        }
        // A right click on the page, as the user makes it.
        QWidget *input = m_web->focusProxy();
        QVERIFY(input);
        const QPoint at(5, 5);
        QTest::mousePress(input, Qt::RightButton, Qt::NoModifier, at);
        QTest::mouseRelease(input, Qt::RightButton, Qt::NoModifier, at);
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = m_web->findChild<QMenu *>()) != nullptr);
        QStringList shown;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            shown << (action == m_web->pageAction(QWebEnginePage::Copy) ? QStringLiteral("copy")
                                                                        : action->text());
        }
        QCOMPARE(shown, actions);
        menu->close();
    }

    void reloadGoesToTheServer()
    {
        m_web->navigate(m_server->url("/a?u=alice"));
        QVERIFY(waitForLoad("/a"));
        QVERIFY(pageGoesTo("/b"));
        QCOMPARE(requestsFor(*m_server, "/a"), 1);

        // From the menu: the plan page as the client opened it, from the
        // server, never from the cache.
        QMenu *menu = m_web->createPageMenu();
        QAction *reload = menu->findChild<QAction *>(QStringLiteral("reloadPlanPage"));
        QVERIFY(reload);
        reload->trigger();
        delete menu;
        QVERIFY(waitForLoad("/a"));
        QCOMPARE(requestsFor(*m_server, "/a"), 2);
        QCOMPARE(m_server->requests().last().query, QByteArray("u=alice"));
        QCOMPARE(m_web->history()->count(), 1);

        // The browser's own reload does the same.
        m_web->page()->triggerAction(QWebEnginePage::Reload);
        QTRY_COMPARE(requestsFor(*m_server, "/a"), 3);
        // The plan page itself, when the page links to it, comes from the
        // server too.
        QVERIFY(pageGoesTo("/b"));
        QCOMPARE(requestsFor(*m_server, "/b"), 2);
    }

    void savingSourceAndInspectingAreNotOffered()
    {
        m_web->navigate(m_server->url("/a"));
        QVERIFY(waitForLoad("/a"));
        QSignalSpy urlChanged(m_web->page(), &QWebEnginePage::urlChanged);
        for (auto action :
             {QWebEnginePage::SavePage, QWebEnginePage::ViewSource, QWebEnginePage::InspectElement})
            m_web->page()->triggerAction(action);
        QVERIFY(pageGoesTo("/b"));
        QCOMPARE(m_loads, (QStringList{"/a", "/b"}));
        QCOMPARE(urlChanged.count(), 1);
    }
};

MAROVI_TEST_MAIN(MainWebTest)

#include "tst_mainweb.moc"
