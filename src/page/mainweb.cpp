/*
 * Gives the view a MainPage it owns and, while that page is silent, suppresses its script dialogs;
 * navigate() remembers each address it is asked for.
 */
#include "page/mainweb.h"

namespace marovi {

MainPage::MainPage(QObject *parent) : QWebEnginePage(parent) {}

void MainPage::javaScriptAlert(const QUrl &origin, const QString &msg)
{
    if (!m_silent)
        QWebEnginePage::javaScriptAlert(origin, msg);
}

bool MainPage::javaScriptConfirm(const QUrl &origin, const QString &msg)
{
    // Short-circuits while silent, so no dialog opens and the answer is false.
    return !m_silent && QWebEnginePage::javaScriptConfirm(origin, msg);
}

bool MainPage::javaScriptPrompt(const QUrl &origin, const QString &msg, const QString &defaultValue,
                                QString *result)
{
    return !m_silent && QWebEnginePage::javaScriptPrompt(origin, msg, defaultValue, result);
}

MainWeb::MainWeb(QWidget *parent) : QWebEngineView(parent), m_page(new MainPage(this))
{
    setPage(m_page);
}

void MainWeb::navigate(const QString &url)
{
    m_navigatedUrl = url;
    // Recorded before loading, so it holds even if the load then fails.
    load(QUrl(url));
}

} // namespace marovi
