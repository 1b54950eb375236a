// The programs that the client benchmarks measure, in one executable:
//   bench_host client <service URL> <account> <password>
//     the client's window and start-up against the service, logging in
//     through its login panel as soon as it has started, so that the plan
//     page carries bet numbers;
//   bench_host faults <service URL> <account> <password> <time source URL>
//     the same client, which also prints every second
//     "state <live|blank|stale>": the export box holds numbers the page gave
//     within the last 3 s, holds no numbers, or holds older numbers; and
//     kills its page's renderer when it reads "kill-renderer" on its input;
//   bench_host bare <page URL>
//     a bare QWebEngineView of the window's size showing the page.
// All print "exposed" once their window is on screen, and then every minute
// "minute <n> skipped <ticks> export <numbers|none>" (the bare view skips
// nothing and exports nothing).
#include "app/mainwindow.h"
#include "export/exporttextbox.h"
#include "export/exportticker.h"
#include "page/mainweb.h"
#include "page/webengine.h"
#include "settings/appconfig.h"
#include "ui/accessibleapplication.h"
#include "ui/labelstrip.h"
#include "ui/messageboxes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>
#include <QWindow>

#include <csignal>
#include <cstdio>
#include <memory>

#include <unistd.h>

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
    bool prompt(const QString &, const QString &, QString *) override { return false; }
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
    const bool faults = argc > 1 && QByteArray(argv[1]) == "faults";
    const bool client = faults || (argc > 1 && QByteArray(argv[1]) == "client");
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

    if (args.size() != (faults ? 6 : 5))
        return 2;
    // An application folder of its own, so that the saved login goes
    // nowhere else.
    QTemporaryDir folder;
    if (!folder.isValid() || !QDir(folder.path()).mkdir(QStringLiteral("cfg")))
        return 1;
    marovi::AppConfig config =
        marovi::AppConfig::load(folder.path(), marovi::MachineIdentity::detect());
    config.serviceBaseUrl = args[2];
    config.timeSourceUrl = faults ? args[5] : args[2];
    QuietMessageBoxes boxes;
    marovi::MainWindowOptions options;
    options.messages = &boxes;
    marovi::MainWindow window(config, options);
    watchExposure(&window, &reporter);
    // After the start-up sequence the window shows and logs in through its
    // login panel, so that the plan page opens as this account.
    QObject::connect(&window, &marovi::MainWindow::started, &window, [&] {
        window.show();
        // The login label opens the panel, as the user's click does.
        window.labels().at(marovi::WindowLabel::LogIn)->activate();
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

    // The age of the numbers in the export box, and the faults asked for.
    QElapsedTimer sinceNumbers;
    QObject::connect(window.ticker(), &marovi::ExportTicker::exported, &window,
                     [&sinceNumbers](const marovi::ExportValue &value) {
                         if (value.hasNumbers())
                             sinceNumbers.start();
                     });
    QTimer seconds;
    QObject::connect(&seconds, &QTimer::timeout, [&] {
        const char *state = "blank";
        if (window.exportBox()->text().startsWith(QStringLiteral("投注期:")))
            state = sinceNumbers.isValid() && sinceNumbers.elapsed() <= 3000 ? "live" : "stale";
        std::printf("state %s\n", state);
        std::fflush(stdout);
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            return;
        }
        if (QByteArray(buffer, int(got)).contains("kill-renderer")) {
            const qint64 pid = window.browser()->page()->renderProcessPid();
            if (pid > 0)
                ::kill(pid_t(pid), SIGKILL);
        }
    });
    if (faults)
        seconds.start(1000);
    else
        input.setEnabled(false);
    return app.exec();
}
