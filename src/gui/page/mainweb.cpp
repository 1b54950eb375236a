#include "page/mainweb.h"

#include "page/webengine.h"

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

void MainPage::javaScriptAlert(const QUrl &origin, const QString &msg)
{
    if (!m_silent)
        QWebEnginePage::javaScriptAlert(origin, msg);
}

bool MainPage::javaScriptConfirm(const QUrl &origin, const QString &msg)
{
    return !m_silent && QWebEnginePage::javaScriptConfirm(origin, msg);
}

bool MainPage::javaScriptPrompt(const QUrl &origin, const QString &msg, const QString &defaultValue,
                                QString *result)
{
    return !m_silent && QWebEnginePage::javaScriptPrompt(origin, msg, defaultValue, result);
}

MainWeb::MainWeb(QWidget *parent)
    : QWebEngineView(parent), m_page(new MainPage(this)), m_planSite(new PlanSite(m_page, this))
{
    setPage(m_page);
}

void MainWeb::navigate(const QString &url)
{
    m_planSite->openingStarted();
    m_navigatedUrl = url;
    load(QUrl(url));
}

} // namespace marovi
