#include "page/mainweb.h"

#include "net/wireurl.h"
#include "page/webengine.h"
#include "ui/messageboxes.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>

namespace marovi {

MainPage::MainPage(QWebEngineProfile *profile, QObject *parent,
                   std::chrono::milliseconds collectPeriod)
    : QWebEnginePage(profile, parent)
{
    m_collector.setInterval(collectPeriod);
    connect(&m_collector, &QTimer::timeout, this, &MainPage::collectGarbage);
    m_collector.start();
}

void MainPage::collectGarbage()
{
    static const QString script =
        QStringLiteral("if (typeof %1 === 'function') %1();").arg(QLatin1String(kCollectorName));
    runJavaScript(script, QWebEngineScript::ApplicationWorld);
}

void MainPage::triggerAction(WebAction action, bool checked)
{
    switch (action) {
    case Back:
    case Forward:
    case SavePage:
    case ViewSource:
    case InspectElement:
        return;
    case Reload:
    case ReloadAndBypassCache:
        emit reloadRequested();
        return;
    default:
        QWebEnginePage::triggerAction(action, checked);
    }
}

// "Javascript Alert - http://127.0.0.1:8417": the kind and the site of the
// frame that asked (the page's own address when the frame gives none),
// without path, query or user.
QString MainPage::dialogTitle(const char *kind, const QUrl &origin) const
{
    const QUrl from = origin.isValid() && !origin.isEmpty() ? origin : url();
    const QUrl::FormattingOptions siteOnly =
        QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment;
    return QStringLiteral("Javascript %1 - %2")
        .arg(QLatin1String(kind), from.toString(siteOnly | QUrl::FullyEncoded));
}

void MainPage::javaScriptAlert(const QUrl &origin, const QString &msg)
{
    if (!m_silent && m_boxes)
        m_boxes->information(readableText(msg), dialogTitle("Alert", origin));
}

bool MainPage::javaScriptConfirm(const QUrl &origin, const QString &msg)
{
    return !m_silent && m_boxes &&
           m_boxes->confirm(readableText(msg), dialogTitle("Confirm", origin));
}

bool MainPage::javaScriptPrompt(const QUrl &origin, const QString &msg, const QString &defaultValue,
                                QString *result)
{
    if (m_silent || !m_boxes)
        return false;
    QString value = defaultValue;
    if (!m_boxes->prompt(readableText(msg), dialogTitle("Prompt", origin), &value))
        return false;
    *result = value;
    return true;
}

MainWeb::MainWeb(QWidget *parent)
    : QWebEngineView(parent), m_profile(new QWebEngineProfile(this)),
      m_page(new MainPage(m_profile, this)), m_planSite(new PlanSite(m_page, this)),
      m_ownBoxes(std::make_unique<QtMessageBoxes>(this))
{
    // The plan page changes every second: a copy from a cache is an old
    // plan.
    m_profile->setHttpCacheType(QWebEngineProfile::NoCache);
    setPage(m_page);
    m_page->setMessageBoxes(m_ownBoxes.get());
    connect(m_page, &MainPage::reloadRequested, this, &MainWeb::reopen);
    connect(m_page, &QWebEnginePage::loadingChanged, this, &MainWeb::onLoadingChanged);
}

MainWeb::~MainWeb()
{
    m_page->setMessageBoxes(nullptr);
    // The page goes before its profile.
    setPage(nullptr);
    delete m_page;
}

void MainWeb::reopen()
{
    if (!m_navigatedUrl.isNull())
        navigate(m_navigatedUrl);
}

void MainWeb::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    if (!m_opening || info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
        return;
    m_opening = false;
    history()->clear();
}

QMenu *MainWeb::createPageMenu()
{
    auto *menu = new QMenu(this);
    const QWebEngineContextMenuRequest *request = lastContextMenuRequest();
    if (request && !request->selectedText().isEmpty())
        menu->addAction(pageAction(QWebEnginePage::Copy));
    QAction *reload = menu->addAction(QStringLiteral("重新加载"));
    reload->setObjectName(QStringLiteral("reloadPlanPage"));
    connect(reload, &QAction::triggered, this, &MainWeb::reopen);
    return menu;
}

void MainWeb::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createPageMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

bool MainWeb::event(QEvent *event)
{
    // The browser draws and takes input in a child widget of its own, made
    // (and made again after a renderer is lost) as it needs it.
    if (event->type() == QEvent::ChildPolished) {
        if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
            child->installEventFilter(this);
    }
    return QWebEngineView::event(event);
}

bool MainWeb::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
        if (button == Qt::BackButton || button == Qt::ForwardButton)
            return true;
        break;
    }
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Back) || key->matches(QKeySequence::Forward) ||
            key->key() == Qt::Key_Back || key->key() == Qt::Key_Forward) {
            event->accept();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWebEngineView::eventFilter(watched, event);
}

void MainWeb::navigate(const QString &url)
{
    m_planSite->openingStarted();
    m_opening = true;
    m_navigatedUrl = url;
    // The address goes out as every request of the client does: values in
    // code page 936, as the service reads them. A text that is no web
    // address goes to the browser as it is.
    const QUrl wire = wireUrl(url);
    load(wire.isValid() ? wire : QUrl(url));
}

} // namespace marovi
