// The embedded browser of the main window and its page.
#pragma once

#include <QWebEnginePage>
#include <QWebEngineView>

namespace marovi {

// A page that can keep quiet: while silent it shows none of the page's own
// dialogs (alert, confirm, prompt) and answers them as dismissed.
class MainPage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit MainPage(QObject *parent = nullptr);

    bool silent() const { return m_silent; }
    void setSilent(bool silent) { m_silent = silent; }

protected:
    void javaScriptAlert(const QUrl &origin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &origin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &origin, const QString &msg, const QString &defaultValue,
                          QString *result) override;

private:
    bool m_silent = true;
};

class MainWeb : public QWebEngineView
{
    Q_OBJECT
public:
    explicit MainWeb(QWidget *parent = nullptr);

    MainPage *mainPage() const { return m_page; }
    // Starts loading the address and returns at once. The text goes to the
    // browser as it is, an empty one included.
    void navigate(const QString &url);
    // The address last handed to navigate(), exactly as given.
    QString navigatedUrl() const { return m_navigatedUrl; }

private:
    MainPage *m_page;
    QString m_navigatedUrl;
};

} // namespace marovi
