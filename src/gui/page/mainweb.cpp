#include "page/mainweb.h"

#include "net/wireurl.h"
#include "page/webengine.h"
#include "ui/messageboxes.h"

#include <QWebEngineScript>

namespace marovi {

MainPage::MainPage(QObject *parent, std::chrono::milliseconds collectPeriod)
    : QWebEnginePage(parent)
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
    : QWebEngineView(parent), m_page(new MainPage(this)), m_planSite(new PlanSite(m_page, this)),
      m_ownBoxes(std::make_unique<QtMessageBoxes>(this))
{
    setPage(m_page);
    m_page->setMessageBoxes(m_ownBoxes.get());
}

MainWeb::~MainWeb()
{
    m_page->setMessageBoxes(nullptr);
}

void MainWeb::navigate(const QString &url)
{
    m_planSite->openingStarted();
    m_navigatedUrl = url;
    // The address goes out as every request of the client does: values in
    // code page 936, as the service reads them. A text that is no web
    // address goes to the browser as it is.
    const QUrl wire = wireUrl(url);
    load(wire.isValid() ? wire : QUrl(url));
}

} // namespace marovi
