// The main window: the embedded browser, the label strip along the bottom,
// the export text box, the two account panels and the two timers.
#pragma once

#include "app/tipslabel.h"

#include <QFrame>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace marovi {

class ExportTextBox;
class MainWeb;
class MessageBoxes;
class TrayShell;

struct TavikOptions {
    // Folder that holds cfg/; the executable's folder when empty.
    QString appFolder;
    // Message boxes; real modal boxes when null.
    MessageBoxes *messages = nullptr;
    // The shell behind the tray icon; the desktop's own when null.
    TrayShell *trayShell = nullptr;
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

    // Start-up steps.
    void run_startup_batch();
    void init_var();
    void set_tray_icon(bool show);
    void prepare_window();

    // Shows a short notice from the tray icon.
    void msgTips(const QString &msg);
    // Every click on a tips_label element comes here with its index.
    void label_action(qint16 index);
    // Sets the network clock from the time source.
    void sync_net_clock();

    // Controls.
    MainWeb *tavik_main_web = nullptr;
    TipsLabels tips_label;
    ExportTextBox *outplan = nullptr;
    QFrame *frame_login = nullptr;
    QFrame *frame_reg = nullptr;
    QTimer count_down;
    QTimer delay_timer;
    QWidget *kestroMsgTipsPic = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void startupDelay();
    void tick();
    void unload();

    QString m_appFolder;
    std::unique_ptr<MessageBoxes> m_ownMessages;
    MessageBoxes *m_messages;
    TrayShell *m_trayShell;
    std::function<void()> m_endProcess;
    bool m_askingToClose = false;
    bool m_unloading = false;
};

} // namespace marovi
