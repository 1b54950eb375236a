// The programs that the client benchmarks measure, in one executable:
//   bench_host client <service URL> <account> <password>
//     the client's window and start-up against the service, logging in
//     through its login panel as soon as it has started, so that the plan
//     page carries bet numbers;
//   bench_host bare <page URL>
//     a bare QWebEngineView of the window's size showing the page.
// Both print "exposed" once their window is on screen, and then every minute
// "minute <n> skipped <ticks> export <numbers|none>" (the bare view skips
// nothing and exports nothing).
#include "app/mainwindow.h"
#include "export/exporttextbox.h"
#include "export/exportticker.h"
#include "page/webengine.h"
#include "settings/appconfig.h"
#include "ui/messageboxes.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>
#include <QWindow>

#include <cstdio>
#include <memory>

namespace {

// Reports the first exposure of a window.
class ExposeReporter : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<QWindow *>(watched);
        if (!m_reported && event->type() == QEvent::Expose && window && window->isExposed()) {
            m_reported = true;
            std::printf("exposed\n");
            std::fflush(stdout);
        }
        return false;
    }

private:
    bool m_reported = false;
};

class QuietMessageBoxes : public marovi::MessageBoxes
{
public:
    void information(const QString &, const QString &) override {}
    bool confirm(const QString &, const QString &) override { return true; }
};

void watchExposure(QWidget *widget, ExposeReporter *reporter)
{
    widget->winId(); // makes the window handle
    widget->windowHandle()->installEventFilter(reporter);
}

} // namespace

int main(int argc, char **argv)
{
    marovi::prepareWebEngine();
    const bool client = argc > 1 && QByteArray(argv[1]) == "client";
    if (client)
        marovi::prepareAccessibility();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    ExposeReporter reporter;

    if (!client) {
        if (args.size() != 3)
            return 2;
        QWebEngineView view;
        view.resize(1015, 610);
        watchExposure(&view, &reporter);
        view.load(QUrl(args[2]));
        view.show();
        int minute = 0;
        QTimer minutes;
        QObject::connect(&minutes, &QTimer::timeout, [&minute] {
            std::printf("minute %d skipped 0 export none\n", ++minute);
            std::fflush(stdout);
        });
        minutes.start(60000);
        return app.exec();
    }

    if (args.size() != 5)
        return 2;
    // An application folder of its own, so that the saved login goes
    // nowhere else.
    QTemporaryDir folder;
    if (!folder.isValid() || !QDir(folder.path()).mkdir(QStringLiteral("cfg")))
        return 1;
    marovi::AppConfig config = marovi::AppConfig::load(folder.path());
    config.serviceBaseUrl = args[2];
    config.timeSourceUrl = args[2];
    QuietMessageBoxes boxes;
    marovi::MainWindowOptions options;
    options.messages = &boxes;
    marovi::MainWindow window(config, options);
    watchExposure(&window, &reporter);
    // After the start-up sequence the window shows and logs in through its
    // login panel, so that the plan page opens as this account.
    QObject::connect(&window, &marovi::MainWindow::started, &window, [&] {
        window.show();
        window.findChild<QLineEdit *>(QStringLiteral("login_user"))->setText(args[3]);
        window.findChild<QLineEdit *>(QStringLiteral("login_pass"))->setText(args[4]);
        window.findChild<QPushButton *>(QStringLiteral("vip_login"))->click();
    });
    window.start();

    int minute = 0;
    QTimer minutes;
    QObject::connect(&minutes, &QTimer::timeout, [&] {
        std::printf(
            "minute %d skipped %d export %s\n", ++minute, window.ticker()->pageReadsSkipped(),
            window.exportBox()->text().startsWith(QStringLiteral("投注期:")) ? "numbers" : "none");
        std::fflush(stdout);
    });
    minutes.start(60000);
    return app.exec();
}
