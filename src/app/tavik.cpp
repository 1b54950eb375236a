/*
 * Builds and runs the main window. The constructor takes each collaborator from the options or
 * makes its own, lays out every control at a design position in twips, and starts the one-second
 * count_down timer. load() then runs the start-up steps in a fixed order, ending by arming
 * delay_timer, whose single shot sends the browser to the shop page and shows it. Every close ends
 * in unload(), which removes the tray icon, stops both timers and then calls m_endProcess.
 */
#include "app/tavik.h"

#include "account/accounttools.h"
#include "app/appicon.h"
#include "app/appstate.h"
#include "app/exporttextbox.h"
#include "app/messageboxes.h"
#include "clock/clocksource.h"
#include "clock/netclock.h"
#include "constants.h"
#include "net/httprequest.h"
#include "page/mainweb.h"
#include "page/pagescript.h"
#include "settings/machineid.h"
#include "tray/kestromsgtips.h"
#include "tray/notice.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <unistd.h>

namespace marovi {

namespace {

// Design size of the client area, in twips.
constexpr int kClientWidth = 15225;
constexpr int kClientHeight = 9150;

const QColor kGrey(128, 128, 128);
const QColor kDarkRed(192, 0, 0);
const QColor kRed(208, 0, 0);
const QColor kBlue(0, 0, 255);

// Qt tries the families in list order and takes the first one present; the point size applies to
// whichever is found.
QFont simSun(int points)
{
    QFont font;
    // SimSun is rarely installed here: fall back to a CJK font that is.
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSize(points);
    return font;
}

// Changes only the WindowText role, which a label draws its text with; the widget's other palette
// colours stay as they were.
void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

// _exit skips atexit handlers, static destructors and the stdio flush, so every open C stream is
// flushed by hand first.
void endProcessNow()
{
    std::fflush(nullptr);
    ::_exit(0);
}

} // namespace

// Each empty or null option falls back to a built-in default, and a clock request limit of zero or
// less counts as unset. Fallback objects are owned by the m_own* pointers, while the plain
// pointers always point at the object in use.
Tavik::Tavik(TavikOptions options)
    : m_appFolder(options.appFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                              : options.appFolder),
      m_serviceBaseUrl(options.serviceBaseUrl.isEmpty() ? QString::fromUtf8(kServiceBaseUrl)
                                                        : options.serviceBaseUrl),
      m_timeSourceUrl(options.timeSourceUrl.isEmpty() ? QString::fromUtf8(kTimeSourceUrl)
                                                      : options.timeSourceUrl),
      m_clockRequestLimit(options.clockRequestLimit.count() > 0 ? options.clockRequestLimit
                                                                : kClockRequestLimit),
      m_trayShell(options.trayShell),
      m_endProcess(options.endProcess ? options.endProcess : endProcessNow)
{
    setObjectName(QStringLiteral("tavik"));
    if (options.messages) {
        m_messages = options.messages;
    } else {
        m_ownMessages = std::make_unique<QtMessageBoxes>(this);
        m_messages = m_ownMessages.get();
    }
    if (options.clockSource) {
        m_clockSource = options.clockSource;
    } else {
        m_ownClockSource = std::make_unique<SystemClockSource>();
        m_clockSource = m_ownClockSource.get();
    }
    setWindowTitle(QString::fromUtf8(kProductTitle));
    setWindowIcon(appIcon());
    buildControls();
    // This must come after buildControls: the default page script wraps tavik_main_web's page,
    // which exists only from there on.
    if (options.pageScript) {
        m_pageScript = options.pageScript;
    } else {
        m_ownPageScript = std::make_unique<WebPageScript>(tavik_main_web->page());
        m_pageScript = m_ownPageScript.get();
    }

    count_down.setObjectName(QStringLiteral("count_down"));
    // count_down starts here, before load(), and calls tick() once a second from then on.
    count_down.setInterval(1000);
    connect(&count_down, &QTimer::timeout, this, &Tavik::tick);
    count_down.start();

    // Armed by the start-up sequence; fires once.
    delay_timer.setObjectName(QStringLiteral("delay_timer"));
    delay_timer.setSingleShot(true);
    connect(&delay_timer, &QTimer::timeout, this, &Tavik::startupDelay);

    // The int index is narrowed to qint16; the design table's indices run from 0 to 7, so they
    // fit.
    connect(&tips_label, &TipsLabels::clicked, this,
            [this](int index) { label_action(static_cast<qint16>(index)); });
    // The request helpers show their slow-network notice through the window.
    kestro_tools::setNoticeSink([this](const QString &text) { msgTips(text); });
}

Tavik::~Tavik()
{
    // The sink is cleared first, so a request helper that fires while the window is going away no
    // longer calls into it.
    kestro_tools::setNoticeSink({});
    count_down.stop();
    delay_timer.stop();
    // Dropping the tray object removes its icon; no events run here, as
    // the window is half gone.
    AppState &state = appState();
    // The tray object is deleted here only when this window is its parent; one owned elsewhere is
    // left alone. The shared pointer is cleared so nothing reads it afterwards.
    if (state.curKestroMsgTips && state.curKestroMsgTips->parent() == this) {
        delete state.curKestroMsgTips;
        state.curKestroMsgTips = nullptr;
    }
}

int Tavik::twips(int value) const
{
    // Rounds to the nearest pixel: at 96 dpi, 1440 twips give 96 px and 255 twips give 255*96/1440
    // = 17 px.
    return qRound(value * logicalDpiX() / 1440.0);
}

void Tavik::placeTwips(QWidget *widget, int left, int top, int width, int height) const
{
    widget->setGeometry(twips(left), twips(top), twips(width), twips(height));
}

void Tavik::buildControls()
{
    // At a logical DPI of 96 the fixed size is 15225*96/1440 = 1015 by 9150*96/1440 = 610 pixels.
    setFixedSize(twips(kClientWidth), twips(kClientHeight));

    tavik_main_web = new MainWeb(this);
    tavik_main_web->setObjectName(QStringLiteral("tavik_main_web"));
    placeTwips(tavik_main_web, 0, 0, 15255, 8535);
    // The browser stays hidden until startupDelay navigates it; until then label 0 shows the
    // start-up text.
    tavik_main_web->hide();

    struct LabelDesign {
        int index;
        const char *text;
        int left, top, width, height;
        QColor colour;
        bool pointer;
        bool visible;
    };
    // No label with index 3 is added. Labels 5, 6 and 7 start hidden.
    const LabelDesign labels[] = {
        {0, "Tavik软件正在初始化，请稍等。。。", 3000, 1440, 7932, 492, kGrey, false, true},
        {1, "登录软件", 10440, 8640, 975, 255, kDarkRed, true, true},
        {2, "注册软件账号", 11640, 8640, 1575, 255, kDarkRed, true, true},
        {4, "", 120, 8640, 8415, 495, kGrey, false, true},
        {5, "复制投注号码", 13560, 8640, 1575, 255, kRed, true, false},
        {6, "外接软件投注号：", 9840, 8640, 735, 495, kBlue, true, false},
        {7, "复制计划方案", 13560, 8880, 1575, 255, kBlue, true, false},
    };
    for (const LabelDesign &design : labels) {
        TipsLabel *label = tips_label.add(design.index, this, QString::fromUtf8(design.text));
        placeTwips(label, design.left, design.top, design.width, design.height);
        setTextColour(label, design.colour);
        if (design.pointer)
            label->setCursor(Qt::PointingHandCursor);
        label->setVisible(design.visible);
    }
    // The table carries no font, so these two are set afterwards; the other labels keep the
    // window's font.
    tips_label[0]->setFont(simSun(12));
    tips_label[4]->setFont(simSun(9));
    // Two lines high by design: let the text wrap.
    for (int index : {4, 6}) {
        tips_label[index]->setWordWrap(true);
        tips_label[index]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

    outplan = new ExportTextBox(this);
    outplan->setObjectName(QStringLiteral("outplan"));
    outplan->setAccessibleName(QStringLiteral("outplan"));
    placeTwips(outplan, 10680, 8600, 3015, 510);
    outplan->hide();

    frame_login = new QFrame(this);
    frame_login->setObjectName(QStringLiteral("frame_login"));
    placeTwips(frame_login, 8400, 8160, 6732, 955);
    frame_reg = new QFrame(this);
    frame_reg->setObjectName(QStringLiteral("frame_reg"));
    placeTwips(frame_reg, 12360, 5760, 2772, 3375);
    for (QFrame *frame : {frame_login, frame_reg}) {
        frame->setFrameShape(QFrame::Box);
        frame->setAutoFillBackground(true);
        frame->hide();
        // The panels stack above the browser.
        frame->raise();
    }
    // This needs the two frames, so it runs after they are made.
    buildAccountPanels();
    // Label 0 was made before the frames, which would otherwise stack above it; raising it keeps
    // the start-up text on top.
    tips_label[0]->raise();

    // This hidden widget is handed to the tray object by AddTrayIcon in set_tray_icon.
    kestroMsgTipsPic = new QWidget(this);
    kestroMsgTipsPic->setObjectName(QStringLiteral("kestroMsgTipsPic"));
    placeTwips(kestroMsgTipsPic, 8520, 8640, 132, 372);
    kestroMsgTipsPic->hide();
}

void Tavik::load()
{
    // The settings path is set before prepare_window, whose loadSavedLogin reads the settings
    // file. The tray tip takes the title set in the constructor, because prepare_window changes
    // the title afterwards.
    AppState &state = appState();
    // 1. Machine identity.
    state.machineIdentifier = get_machine_identifier();
    // The hash is the MD5 hex digest of the identifier; both are kept in the shared state.
    state.machineHash = Md5_Calc::md5_hex(state.machineIdentifier);
    // 2. Settings path.
    state.settingsPath = m_appFolder + QStringLiteral("/cfg/cfg.ini");
    // 3. Optional start-up script.
    run_startup_batch();
    // 4. Constants and service information.
    init_var();
    // 5. Tray icon.
    set_tray_icon(true);
    // 6. Login fields, start-up delay, caption, browser dialogs.
    prepare_window();
}

void Tavik::run_startup_batch()
{
    // Only a regular file is run; a missing script is not an error.
    const QString path = m_appFolder + QStringLiteral("/cfg/reg.sh");
    if (!QFileInfo(path).isFile())
        return;
    // Detached, in a session of its own, without a terminal; never waited for.
    QProcess process;
    // When setsid is executable it wraps /bin/sh; otherwise /bin/sh runs the script directly.
    if (QFileInfo(QStringLiteral("/usr/bin/setsid")).isExecutable()) {
        process.setProgram(QStringLiteral("/usr/bin/setsid"));
        process.setArguments({QStringLiteral("/bin/sh"), path});
    } else {
        process.setProgram(QStringLiteral("/bin/sh"));
        process.setArguments({path});
    }
    // Relative paths inside the script resolve against the application folder.
    process.setWorkingDirectory(m_appFolder);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // startDetached returns without waiting, and all three standard streams go to the null device,
    // so nothing from the script reaches the window.
    process.startDetached();
}

void Tavik::set_tray_icon(bool show)
{
    AppState &state = appState();
    // With show true, a new tray object is made on every call, on the injected shell when there is
    // one. With show false, the recorded object is removed and deleted; nothing happens when none
    // is recorded.
    if (show) {
        auto *tips = m_trayShell ? new kestroMsgTips(m_trayShell, this) : new kestroMsgTips(this);
        state.curKestroMsgTips = tips;
        tips->AddTrayIcon(kestroMsgTipsPic);
        tips->SetTrayIcon(windowIcon());
        tips->SetTrayTip(windowTitle());
    } else if (kestroMsgTips *tips = state.curKestroMsgTips) {
        // Let go first: removing the icon runs pending events, and nothing
        // that runs then may reach the object again.
        state.curKestroMsgTips = nullptr;
        tips->DelTrayIcon();
        delete tips;
    }
}

void Tavik::prepare_window()
{
    AppState &state = appState();
    loadSavedLogin();
    // The single shot calls startupDelay about two seconds after load.
    delay_timer.setInterval(2000);
    delay_timer.start();
    // For example, title T and version V give "T(V) ", with a trailing blank.
    setWindowTitle(state.productTitle + QLatin1Char('(') + state.versionText +
                   QStringLiteral(") "));
    tavik_main_web->mainPage()->setSilent(false);
}

void Tavik::msgTips(const QString &msg)
{
    showNotice(appState().curKestroMsgTips, msg);
}

void Tavik::startupDelay()
{
    delay_timer.stop();
    AppState &state = appState();
    // The shop URL is built from the shared state's shop address, account name and password.
    tavik_main_web->navigate(
        kestro_tools::shopPageUrl(state.shopUrl, state.accountName, state.accountPassword));
    tavik_main_web->show();
    tips_label[0]->hide();
    state.refreshPeriod = 600;
    sync_net_clock();
}

void Tavik::closeEvent(QCloseEvent *event)
{
    // Once unloading has begun, every close is accepted at once without a question.
    if (m_unloading) {
        event->accept();
        return;
    }
    // A close from the window system (close box, window menu, shortcut)
    // asks first; every other close goes ahead.
    if (event->spontaneous()) {
        // A spontaneous close that comes in while the question is still open is ignored, so only
        // one question is asked at a time.
        if (m_askingToClose) {
            event->ignore();
            return;
        }
        m_askingToClose = true;
        const bool ok = m_messages->confirm(
            QStringLiteral("确认退出?"), appState().productTitle + QStringLiteral(" - 关闭提示"));
        m_askingToClose = false;
        // Declining leaves the window open and the process running.
        if (!ok) {
            event->ignore();
            return;
        }
    }
    event->accept();
    unload();
}

void Tavik::closeWithoutAsking()
{
    // The window is hidden and unloaded directly, so no close event and no question are involved.
    hide();
    unload();
}

void Tavik::unload()
{
    // m_unloading makes this run at most once, and it also makes closeEvent accept at once.
    if (m_unloading)
        return;
    m_unloading = true;
    set_tray_icon(false);
    count_down.stop();
    delay_timer.stop();
    // With the default m_endProcess the process ends inside this call, so nothing after it runs.
    m_endProcess();
}

} // namespace marovi
