// The embedded browser of the main window and its page.
#pragma once

#include "page/plansite.h"

#include <QMenu>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <chrono>
#include <memory>

namespace marovi {

class MessageBoxes;

// How often the page's garbage is collected.
inline constexpr std::chrono::milliseconds kCollectPeriod = std::chrono::minutes(1);

// A page that can keep quiet: while silent it shows none of the page's own
// dialogs (alert, confirm, prompt) and answers them as dismissed. Otherwise
// it shows them through its message boxes, titled with the site of the frame
// that asked (scheme, host and port): never the address with its query,
// which may hold the account and password.
//
// It also collects its garbage on a schedule. The script engine starts a full
// collection only when its own heap has grown enough, and a page that changes
// a few texts every second barely grows it, while the document nodes it
// replaces stay in memory: on the plan page the browser grew by about a third
// of a megabyte a minute, steadily. A full collection of such a page takes a
// few milliseconds of the page's process. It runs in a script world of its
// own, apart from the page's scripts.
//
// The page offers no way through its history, nor to save, show the source
// of or inspect what it shows: those actions do nothing. A reload is left to
// the owner (reloadRequested), who reopens the page as it opened it.
class MainPage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit MainPage(QWebEngineProfile *profile, QObject *parent = nullptr,
                      std::chrono::milliseconds collectPeriod = kCollectPeriod);

    bool silent() const { return m_silent; }
    void setSilent(bool silent) { m_silent = silent; }

    // The boxes that show the page's dialogs; none shows nothing. They must
    // outlive the page or be replaced before they go.
    void setMessageBoxes(MessageBoxes *boxes) { m_boxes = boxes; }

    // Runs a full garbage collection in the page's process, when the browser
    // was started with the collector (see withBrowserSwitches).
    void collectGarbage();

    void triggerAction(WebAction action, bool checked = false) override;

signals:
    // The user asked for the page to be loaded again.
    void reloadRequested();

protected:
    void javaScriptAlert(const QUrl &origin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &origin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &origin, const QString &msg, const QString &defaultValue,
                          QString *result) override;

private:
    QString dialogTitle(const char *kind, const QUrl &origin) const;

    bool m_silent = true;
    MessageBoxes *m_boxes = nullptr;
    QTimer m_collector;
};

// The browser of the plan page. The user cannot move through the page's
// history: an earlier page, or a copy of it from the cache, would show an
// old issue as if it were current, and the page before a login would log
// the user out. So the mouse's back and forward buttons and the keys for
// them (Alt+Left, Alt+Right) do nothing, the history is cleared whenever the
// client opens the plan page, and nothing is taken from a cache. The page's
// own navigation stays as it is. The context menu holds only "copy" (with a
// selection) and "重新加载", which opens the plan page afresh the way the
// client opened it.
class MainWeb : public QWebEngineView
{
    Q_OBJECT
public:
    explicit MainWeb(QWidget *parent = nullptr);
    ~MainWeb() override;

    MainPage *mainPage() const { return m_page; }
    // Where navigate() ended, and whether the page still shows that site.
    PlanSite *planSite() const { return m_planSite; }
    // Starts loading the address and returns at once: the client's own
    // opening of the plan page, whose end sets the plan site. A web address
    // goes out by the wire rule of the client's requests (see wireurl.h);
    // any other text goes to the browser as it is, an empty one included.
    void navigate(const QString &url);
    // The address last handed to navigate(), exactly as given.
    QString navigatedUrl() const { return m_navigatedUrl; }
    // Opens the plan page again as navigate() last did; nothing before the
    // first navigate().
    void reopen();

    // The context menu as it would be shown now.
    QMenu *createPageMenu();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void onLoadingChanged(const QWebEngineLoadingInfo &info);

    QWebEngineProfile *m_profile;
    MainPage *m_page;
    PlanSite *m_planSite;
    QString m_navigatedUrl;
    // The client's opening is under way: its end clears the history.
    bool m_opening = false;
    // The page's dialogs until the owner gives boxes of its own.
    std::unique_ptr<MessageBoxes> m_ownBoxes;
};

} // namespace marovi
