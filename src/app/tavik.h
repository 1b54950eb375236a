// The main window: the embedded browser, the label strip along the bottom,
// the export text box, the two account panels and the two timers.
#pragma once

#include "app/tipslabel.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace marovi {

class ClockSource;
class ExportTextBox;
class MainWeb;
class MessageBoxes;
class PageScript;
class TrayShell;

// The first pause before a periodic refresh is tried again after the time
// source did not answer; it doubles up to the refresh period.
inline constexpr std::chrono::milliseconds kFirstRefreshBackoff{10000};

struct TavikOptions {
    // Folder that holds cfg/; the executable's folder when empty.
    QString appFolder;
    // Message boxes; real modal boxes when null.
    MessageBoxes *messages = nullptr;
    // Root URL of the vendor service and the time source; the built-in
    // addresses when empty.
    QString serviceBaseUrl;
    QString timeSourceUrl;
    // Longest wait for the time source.
    std::chrono::milliseconds clockRequestLimit{0};
    // The computer's clock; the system's when null.
    ClockSource *clockSource = nullptr;
    // The shell behind the tray icon; the desktop's own when null.
    TrayShell *trayShell = nullptr;
    // Script access to the hosted page; the embedded browser's when null.
    PageScript *pageScript = nullptr;
    // Ends the process at once; replaced in tests.
    std::function<void()> endProcess;
};

class Tavik : public QWidget
{
    Q_OBJECT
public:
    explicit Tavik(TavikOptions options = {});
    ~Tavik() override;

    // The window's load: the whole start-up sequence, before it is shown.
    void load();

    // Closes without the question: the desktop session ends, or the
    // process was asked to stop.
    void closeWithoutAsking();

    QString appFolder() const { return m_appFolder; }
    MessageBoxes &messages() const { return *m_messages; }

    // Twips (1/1440 inch) to pixels at the screen's logical resolution.
    int twips(int value) const;
    // Places a control at its design position, in twips from its parent's
    // top left corner.
    void placeTwips(QWidget *widget, int left, int top, int width, int height) const;

    // Start-up steps.
    void run_startup_batch();
    void init_var();
    void set_tray_icon(bool show);
    void prepare_window();

    // Shows a short notice from the tray icon.
    void msgTips(const QString &msg);
    // Every click on a tips_label element comes here with its index.
    void label_action(qint16 index);
    // Copy the page's bet numbers or plan to the clipboard.
    void copy_codes();
    void copy_plan();
    PageScript *pageScript() const { return m_pageScript; }
    // Ticks whose page step was skipped because the page had not answered
    // the previous read yet.
    int pageReadsSkipped() const { return m_pageReadsSkipped; }
    // Sets the network clock from the time source.
    void sync_net_clock();
    // Fetches the service information and sets the clock again.
    void periodic_refresh();
    // Fills the sign-up panel's platform list from the service information.
    void loadPlatformList();
    // Fills the login boxes from the settings file.
    void loadSavedLogin();

    // Buttons of the account panels.
    void vip_login_Click();
    void vip_closelogin_Click();
    void vip_gotoreg_Click();
    void vip_reg_Click();
    void vip_reg_undo_Click();
    // The one-second tick of count_down.
    void tick();

    // Controls.
    MainWeb *tavik_main_web = nullptr;
    TipsLabels tips_label;
    ExportTextBox *outplan = nullptr;
    QFrame *frame_login = nullptr;
    QFrame *frame_reg = nullptr;
    // Login panel.
    QLineEdit *login_user = nullptr;
    QLineEdit *login_pass = nullptr;
    QPushButton *vip_login = nullptr;
    QPushButton *vip_gotoreg = nullptr;
    QPushButton *vip_closelogin = nullptr;
    // Sign-up panel.
    QLineEdit *reg_user = nullptr;
    QLineEdit *reg_pass = nullptr;
    QLineEdit *reg_email = nullptr;
    QComboBox *reg_pt = nullptr;
    QLineEdit *user_shishicaiattachid = nullptr;
    QPushButton *vip_reg = nullptr;
    QPushButton *vip_reg_undo = nullptr;
    QTimer count_down;
    QTimer delay_timer;
    QWidget *kestroMsgTipsPic = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    // Fills the two panel frames with their controls.
    void buildAccountPanels();
    void startupDelay();
    void advanceClock();
    void exportFromPage();
    void unload();

    QString m_appFolder;
    std::unique_ptr<MessageBoxes> m_ownMessages;
    MessageBoxes *m_messages;
    QString m_serviceBaseUrl;
    QString m_timeSourceUrl;
    std::chrono::milliseconds m_clockRequestLimit;
    std::unique_ptr<ClockSource> m_ownClockSource;
    ClockSource *m_clockSource;
    TrayShell *m_trayShell;
    // Destroyed before the browser, so that no page answer reaches a
    // window on its way out.
    std::unique_ptr<PageScript> m_ownPageScript;
    PageScript *m_pageScript = nullptr;
    // The tick's page read has not answered yet.
    bool m_exportReadPending = false;
    int m_pageReadsSkipped = 0;
    std::function<void()> m_endProcess;
    bool m_askingToClose = false;
    bool m_unloading = false;
    // Periodic refresh: running now, and the pause after an unanswered clock.
    bool m_refreshing = false;
    bool m_clockAnswered = false;
    std::chrono::milliseconds m_refreshBackoff{0};
    QElapsedTimer m_sinceRefresh;
};

} // namespace marovi
