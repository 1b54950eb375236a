// The main window: lays out the embedded browser, the label strip, the
// export box and the account panels, owns the parts that do the work and
// wires them together, and runs the start-up sequence and the closing.
#pragma once

#include "clock/heartbeat.h"
#include "clock/networkclock.h"
#include "desktop/autostartentry.h"
#include "export/exportticker.h"
#include "net/httpexchange.h"
#include "page/pagerecovery.h"
#include "refresh/periodicrefresh.h"
#include "settings/appconfig.h"
#include "settings/distributorcode.h"
#include "settings/settingsstore.h"
#include "ui/labelstrip.h"
#include "ui/windowplacement.h"

#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

namespace marovi {

class AccountService;
class ClockSource;
class CopyCommands;
class ExportBus;
class ExportTextBox;
class ExportTicker;
class MainWeb;
class MessageBoxes;
class Notifier;
class PageScript;
class ServiceInfoRequest;
class LoginPanel;
class SignUpPanel;
struct ServiceInfo;

// Pause between the start-up sequence and the opening of the plan page.
inline constexpr std::chrono::milliseconds kStartupDelay{2000};
// The first pause before the service information is asked for again when
// the start-up could not get it; it doubles up to the refresh period.
inline constexpr std::chrono::milliseconds kFirstServiceRetry{10000};

// The window's seams and limits. A null seam is replaced by the real one.
struct MainWindowOptions {
    MessageBoxes *messages = nullptr;
    Notifier *notifier = nullptr;
    // Script access to the hosted page; the embedded browser's when null.
    PageScript *pageScript = nullptr;
    // The computer's clock.
    const ClockSource *clockSource = nullptr;
    // The export on D-Bus; the one on the session bus when null.
    ExportBus *exportBus = nullptr;
    std::chrono::milliseconds responseLimit = kResponseWaitLimit;
    std::chrono::milliseconds startupDelay = kStartupDelay;
    // The heartbeat's period: one second of the clock and the refresh.
    std::chrono::milliseconds tickPeriod = kTickPeriod;
    // In beats of the heartbeat.
    std::chrono::seconds refreshPeriod = kRefreshPeriod;
    std::chrono::milliseconds firstServiceRetry = kFirstServiceRetry;
    NetworkClockOptions clock;
    ReloadPauses reloadPauses;
    // The file of the window's size, place and maximized state; the one in
    // the user's XDG state folder when empty.
    QString windowStateFile;
    // How long the window stays put before its state is saved.
    std::chrono::milliseconds placementSaveDelay = kPlacementSaveDelay;
    // The folder of the desktop's autostart entries; the user's when empty.
    QString autostartFolder;
    // Ends the process at once.
    std::function<void()> endProcess;
};

class MainWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MainWindow(const AppConfig &config, MainWindowOptions options = {});
    ~MainWindow() override;

    // The start-up sequence: the service information, then the tray icon,
    // the saved login, the start-up delay and the caption. started() tells
    // its end; the window is then ready to be shown.
    void start();

    // Closes without the question: the desktop session ends, or the
    // process was asked to stop.
    void closeWithoutAsking();
    // Shows the window, restored when minimized, above the others and
    // active; before the start-up sequence has ended, nothing (the window
    // shows itself then).
    void bringToFront();
    // Asks the question of the close box, and closes when the answer is OK.
    void askToClose();

    // The parts, for tests.
    const AppConfig &config() const { return m_config; }
    MainWeb *browser() const { return m_browser; }
    LabelStrip &labels() const { return *m_labels; }
    ExportTextBox *exportBox() const { return m_exportBox; }
    AccountService *accounts() const { return m_accounts; }
    LoginPanel *loginPanel() const { return m_loginPanel; }
    SignUpPanel *signUpPanel() const { return m_signUpPanel; }
    NetworkClock *clock() const { return m_clock; }
    PeriodicRefresh *refresh() const { return m_refresh; }
    Heartbeat *heartbeat() const { return m_heartbeat; }
    ExportTicker *ticker() const { return m_ticker; }
    const DistributorCode &distributorCode() const { return m_distributorCode; }
    ExportBus *exportBus() const { return m_exportBus; }
    CopyCommands *copyCommands() const { return m_copyCommands; }
    PageScript *pageScript() const { return m_pageScript; }
    Notifier *notifier() const { return m_notifier; }
    const QTimer &startupTimer() const { return m_startupTimer; }
    const AutostartEntry &autostartEntry() const { return m_autostart; }
    // The pause before the service information is asked for again; zero
    // when no retry is planned. Only tests ask, to hold that a retry is planned
    // while the service does not answer, and none once it has.
    std::chrono::milliseconds serviceRetryPause() const;
    QString planUrl() const { return m_planUrl; }

signals:
    void started();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void anchorControls();
    void onAutostartChosen(bool on);
    void onServiceInfo(const ServiceInfo &info);
    void finishStartup(bool infoReceived);
    void onStartupDelay();
    void openPlanPage();
    void onLabelClicked(WindowLabel label);
    void onLoggedIn(const QString &account);
    void unload();
    bool confirmClose();

    const AppConfig m_config;
    // The settings file, read and written: the saved login.
    SettingsStore m_settings;
    DistributorCode m_distributorCode;
    HttpClient *m_http;
    std::unique_ptr<MessageBoxes> m_ownMessages;
    MessageBoxes *m_messages;
    std::unique_ptr<ClockSource> m_ownClockSource;
    Notifier *m_notifier;
    std::function<void()> m_endProcess;

    MainWeb *m_browser = nullptr;
    std::unique_ptr<LabelStrip> m_labels;
    ExportTextBox *m_exportBox = nullptr;
    ExportBus *m_exportBus = nullptr;
    // Destroyed before the browser, so that no page answer reaches a
    // window on its way out.
    std::unique_ptr<PageScript> m_ownPageScript;
    PageScript *m_pageScript = nullptr;

    AccountService *m_accounts = nullptr;
    LoginPanel *m_loginPanel = nullptr;
    SignUpPanel *m_signUpPanel = nullptr;
    ServiceInfoRequest *m_serviceInfo = nullptr;
    NetworkClock *m_clock = nullptr;
    PeriodicRefresh *m_refresh = nullptr;
    Heartbeat *m_heartbeat = nullptr;
    ExportTicker *m_ticker = nullptr;
    CopyCommands *m_copyCommands = nullptr;
    PageRecovery *m_pageRecovery = nullptr;
    WindowPlacement *m_placement = nullptr;
    AutostartEntry m_autostart;
    QTimer m_startupTimer;
    Backoff m_serviceBackoff;
    QTimer m_serviceRetry;

    QString m_planUrl;
    bool m_startupDone = false;
    bool m_startupDelayPassed = false;
    bool m_serviceInfoReceived = false;
    // The plan page was opened from a plan address (not a blank page).
    bool m_planPageOpened = false;
    bool m_askingToClose = false;
    bool m_unloading = false;
};

} // namespace marovi
