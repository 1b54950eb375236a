#include "app/mainwindow.h"

#include "account/accountservice.h"
#include "account/accounttools.h"
#include "account/loginpanel.h"
#include "account/signuppanel.h"
#include "app/appicon.h"
#include "clock/clocksource.h"
#include "copy/copycommands.h"
#include "export/exportbus.h"
#include "export/exporttextbox.h"
#include "export/exportticker.h"
#include "page/mainweb.h"
#include "page/pagescript.h"
#include "serviceinfo/serviceinfo.h"
#include "tray/slownetworknotice.h"
#include "tray/traynotifier.h"
#include "ui/anchorlayout.h"
#include "ui/messageboxes.h"
#include "ui/twips.h"

#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

namespace marovi {

namespace {

// Design size of the client area, in twips.
constexpr int kClientWidth = 15225;
constexpr int kClientHeight = 9150;

// The notice when the export cannot be published on the session bus.
constexpr char kExportNameTaken[] = "另一个程序占用了 org.marovi.Client，其他软件从 D-Bus "
                                    "读到的不是本软件的投注号码。";

const QColor kGrey(128, 128, 128);
const QColor kDarkRed(192, 0, 0);
const QColor kRed(208, 0, 0);
const QColor kBlue(0, 0, 255);

// The labels that run commands: reached by keyboard and assistive technology
// too.
constexpr WindowLabel kCommandLabels[] = {WindowLabel::LogIn, WindowLabel::SignUp,
                                          WindowLabel::CopyBetNumbers, WindowLabel::CopyPlan};
// The copy labels, shown after a login over the export box's edge.
constexpr WindowLabel kCopyLabels[] = {WindowLabel::CopyBetNumbers, WindowLabel::CopyPlan};

QFont simSun(int points)
{
    QFont font;
    // SimSun is rarely installed here: fall back to a CJK font that is.
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSize(points);
    return font;
}

// On the accessibility bus the window is a frame named by its caption, as
// tools that look for a program's window by role and caption expect.
QAccessibleInterface *mainWindowAccessible(const QString &, QObject *object)
{
    if (auto *window = qobject_cast<MainWindow *>(object))
        return new QAccessibleWidget(window, QAccessible::Window);
    return nullptr;
}

QString orDefault(const QString &value, const QString &fallback)
{
    return value.isEmpty() ? fallback : value;
}

void endProcessNow()
{
    std::fflush(nullptr);
    ::_exit(0);
}

} // namespace

MainWindow::MainWindow(const AppConfig &config, MainWindowOptions options)
    : m_config(config), m_settings(config.settings), m_distributorCode(config.settings),
      m_http(new HttpClient(this)),
      m_endProcess(options.endProcess ? options.endProcess : endProcessNow),
      m_autostart(
          orDefault(options.autostartFolder,
                    AutostartEntry::defaultFolder(QProcessEnvironment::systemEnvironment()))),
      m_serviceBackoff(options.firstServiceRetry, kRefreshPeriod)
{
    QAccessible::installFactory(mainWindowAccessible);
    setObjectName(QStringLiteral("tavik"));
    setWindowTitle(m_config.productTitle);
    setWindowIcon(appIcon());

    if (options.messages) {
        m_messages = options.messages;
    } else {
        m_ownMessages = std::make_unique<QtMessageBoxes>(this);
        m_messages = m_ownMessages.get();
    }
    const ClockSource *clockSource = options.clockSource;
    if (!clockSource) {
        m_ownClockSource = std::make_unique<SystemClockSource>();
        clockSource = m_ownClockSource.get();
    }
    m_notifier = options.notifier ? options.notifier : new TrayNotifier(this);
    m_exportBus =
        options.exportBus ? options.exportBus : new ExportBus(QDBusConnection::sessionBus(), this);

    buildControls();
    m_browser->mainPage()->setMessageBoxes(m_messages);
    if (options.pageScript) {
        m_pageScript = options.pageScript;
    } else {
        m_ownPageScript = std::make_unique<WebPageScript>(m_browser->page());
        m_pageScript = m_ownPageScript.get();
    }

    m_accounts = new AccountService(m_config, &m_settings, &m_distributorCode, m_http,
                                    options.responseLimit, this);
    m_loginPanel = new LoginPanel(this, m_accounts, m_messages);
    m_signUpPanel = new SignUpPanel(this, m_accounts, m_messages);
    pairPanels(m_loginPanel, m_signUpPanel, m_accounts);
    m_labels->at(WindowLabel::Status)->raise();
    m_serviceInfo =
        new ServiceInfoRequest(m_http, m_config, &m_distributorCode, this, options.responseLimit);
    m_clock = new NetworkClock(m_http, clockSource, m_config.timeSourceUrl, options.clock, this);
    m_refresh = new PeriodicRefresh(m_serviceInfo, m_clock, options.refreshPeriod, this);
    m_heartbeat = new Heartbeat(options.tickPeriod, this);
    m_ticker = new ExportTicker(m_pageScript, this);
    m_copyCommands = new CopyCommands(m_pageScript, m_notifier, this);
    m_pageRecovery = new PageRecovery(m_browser, options.reloadPauses);
    anchorControls();
    m_placement = new WindowPlacement(
        this,
        WindowStateFile(
            orDefault(options.windowStateFile,
                      WindowStateFile::defaultPath(QProcessEnvironment::systemEnvironment()))),
        options.placementSaveDelay);
    m_placement->restore();

    m_startupTimer.setSingleShot(true);
    m_startupTimer.setInterval(options.startupDelay);
    connect(&m_startupTimer, &QTimer::timeout, this, &MainWindow::onStartupDelay);
    m_serviceRetry.setSingleShot(true);
    connect(&m_serviceRetry, &QTimer::timeout, m_serviceInfo, &ServiceInfoRequest::start);

    connect(m_labels.get(), &LabelStrip::clicked, this, &MainWindow::onLabelClicked);
    // Each beat: the clock and the refresh first, then the page read.
    connect(m_heartbeat, &Heartbeat::beat, m_refresh, &PeriodicRefresh::tick);
    connect(m_heartbeat, &Heartbeat::beat, m_ticker, &ExportTicker::tick);
    connect(m_ticker, &ExportTicker::exported, this,
            [this](const ExportValue &value) { m_exportBox->setText(value.text); });
    connect(m_ticker, &ExportTicker::exported, m_exportBus, &ExportBus::setExport);
    connect(m_exportBus, &ExportBus::nameHeldElsewhere, this, [this] {
        std::fprintf(stderr,
                     "marovi: another program holds %s on the session bus; the export is "
                     "published there only once it lets the name go\n",
                     kExportService);
        m_notifier->notify(QString::fromUtf8(kExportNameTaken));
    });
    connect(m_pageRecovery, &PageRecovery::pageLost, m_ticker, &ExportTicker::dropNumbers);
    // Numbers go out only from the plan site; when the page goes elsewhere,
    // they go at once.
    m_ticker->setPlanSite(m_browser->planSite());
    connect(m_browser->planSite(), &PlanSite::left, m_ticker, &ExportTicker::dropNumbers);
    connect(m_serviceInfo, &ServiceInfoRequest::finished, this, &MainWindow::onServiceInfo);
    auto *slowNetwork = new SlowNetworkNotice(m_notifier, this);
    connect(m_serviceInfo, &ServiceInfoRequest::tryEnded, slowNetwork,
            [slowNetwork](const HttpResult &result) {
                slowNetwork->requestEnded(HttpRequest::Method::Post, result,
                                          SlowNetworkNotice::Origin::Program);
            });
    connect(m_accounts, &AccountService::requestEnded, slowNetwork,
            [slowNetwork](const HttpResult &result) {
                slowNetwork->requestEnded(HttpRequest::Method::Get, result,
                                          SlowNetworkNotice::Origin::User);
            });
    connect(m_accounts, &AccountService::noticeDue, m_notifier, &Notifier::notify);
    connect(m_accounts, &AccountService::loggedIn, this,
            [this](const QString &account) { onLoggedIn(account); });
    // The tray icon: a left click and its menu bring the window back; its
    // menu's quit asks as the close box does.
    connect(m_notifier, &Notifier::iconClicked, this, [this](Qt::MouseButton button, bool) {
        if (button == Qt::LeftButton)
            bringToFront();
    });
    connect(m_notifier, &Notifier::showWindowChosen, this, &MainWindow::bringToFront);
    connect(m_notifier, &Notifier::quitChosen, this, &MainWindow::askToClose);
    // Its check item tells whether the desktop starts the program at login.
    m_notifier->setAutostartChecked(m_autostart.exists());
    connect(m_notifier, &Notifier::menuAboutToShow, this,
            [this] { m_notifier->setAutostartChecked(m_autostart.exists()); });
    connect(m_notifier, &Notifier::autostartChosen, this, &MainWindow::onAutostartChosen);
}

MainWindow::~MainWindow()
{
    // The window's boxes may go before the page does.
    m_browser->mainPage()->setMessageBoxes(nullptr);
    m_heartbeat->stop();
    m_startupTimer.stop();
    m_serviceRetry.stop();
}

void MainWindow::buildControls()
{
    // Resizable from the design size up; anchorControls() keeps the design
    // as the window grows.
    const QSize designSize(twips(this, kClientWidth), twips(this, kClientHeight));
    setMinimumSize(designSize);
    resize(designSize);

    m_browser = new MainWeb(this);
    m_browser->setObjectName(QStringLiteral("tavik_main_web"));
    placeTwips(m_browser, 0, 0, 15255, 8535);
    m_browser->hide();

    struct LabelDesign {
        WindowLabel name;
        const char *text;
        int left, top, width, height;
        QColor colour;
        bool pointer;
        bool visible;
    };
    const LabelDesign labels[] = {
        {WindowLabel::Status, "Tavik软件正在初始化，请稍等。。。", 3000, 1440, 7932, 492, kGrey,
         false, true},
        {WindowLabel::LogIn, "登录软件", 10440, 8640, 975, 255, kDarkRed, true, true},
        {WindowLabel::SignUp, "注册软件账号", 11640, 8640, 1575, 255, kDarkRed, true, true},
        {WindowLabel::Announcement, "", 120, 8640, 8415, 495, kGrey, false, true},
        {WindowLabel::CopyBetNumbers, "复制投注号码", 13560, 8640, 1575, 255, kRed, true, false},
        {WindowLabel::ExportCaption, "外接软件投注号：", 9840, 8640, 735, 495, kBlue, true, false},
        {WindowLabel::CopyPlan, "复制计划方案", 13560, 8880, 1575, 255, kBlue, true, false},
    };
    m_labels = std::make_unique<LabelStrip>();
    for (const LabelDesign &design : labels) {
        ClickableLabel *label = m_labels->add(design.name, this, QString::fromUtf8(design.text));
        placeTwips(label, design.left, design.top, design.width, design.height);
        setTextColour(label, design.colour);
        if (design.pointer)
            label->setCursor(Qt::PointingHandCursor);
        label->setVisible(design.visible);
    }
    for (WindowLabel name : kCommandLabels)
        m_labels->at(name)->setActivatable(true);
    m_labels->at(WindowLabel::Status)->setFont(simSun(12));
    m_labels->at(WindowLabel::Announcement)->setFont(simSun(9));
    // Two lines high by design: let the text wrap.
    for (WindowLabel name : {WindowLabel::Announcement, WindowLabel::ExportCaption}) {
        m_labels->at(name)->setWordWrap(true);
        m_labels->at(name)->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

    m_exportBox = new ExportTextBox(this);
    m_exportBox->setObjectName(QStringLiteral("outplan"));
    m_exportBox->setAccessibleName(QStringLiteral("outplan"));
    placeTwips(m_exportBox, 10680, 8600, 3015, 510);
    m_exportBox->hide();
    // The box overlaps the copy labels' first characters by design: the
    // labels stay above it.
    for (WindowLabel name : kCopyLabels)
        m_labels->at(name)->raise();
}

// The page grows with the window; the strip below it (the labels, the export
// box, the account panels) keeps its layout at the bottom.
void MainWindow::anchorControls()
{
    auto *layout = new AnchorLayout(this, size());
    layout->addWidget(m_browser, AnchorLayout::Anchor::Grow);
    // Every label of the strip but the start-up text, which stays over the
    // page's place.
    for (WindowLabel name : m_labels->names()) {
        if (name != WindowLabel::Status)
            layout->addWidget(m_labels->at(name), AnchorLayout::Anchor::Bottom);
    }
    const QList<QWidget *> boxes{m_exportBox, m_loginPanel, m_signUpPanel};
    for (QWidget *widget : boxes)
        layout->addWidget(widget, AnchorLayout::Anchor::Bottom);
}

void MainWindow::start()
{
    m_heartbeat->start();
    m_serviceInfo->start();
}

std::chrono::milliseconds MainWindow::serviceRetryPause() const
{
    return m_serviceRetry.isActive() ? m_serviceBackoff.current() : std::chrono::milliseconds(0);
}

void MainWindow::onServiceInfo(const ServiceInfo &info)
{
    if (!info.received) {
        m_labels->at(WindowLabel::Status)->setText(QString::fromUtf8(kServiceInfoFailed));
        // Without the service information there is no plan page to show:
        // ask again, after a pause that grows, until the service answers.
        if (!m_serviceInfoReceived && !m_serviceRetry.isActive())
            m_serviceRetry.start(m_serviceBackoff.next());
    } else {
        const bool first = !m_serviceInfoReceived;
        m_serviceInfoReceived = true;
        m_serviceBackoff.reset();
        m_serviceRetry.stop();
        m_planUrl = info.planUrl;
        if (!info.announcement.isEmpty())
            m_labels->at(WindowLabel::Announcement)->setText(info.announcement);
        m_signUpPanel->setPlatformList(info.platformList);
        // The start-up delay passed while the service was away, or gave no
        // plan page address: the first information that brings one opens
        // the plan page, as the delay would have opened it.
        const bool hasPlanPage =
            !planPageUrl(m_planUrl, m_accounts->account(), m_accounts->password()).isEmpty();
        if (m_startupDelayPassed && !m_planPageOpened && (first || hasPlanPage))
            openPlanPage();
    }
    if (!m_startupDone)
        finishStartup(info.received);
}

void MainWindow::finishStartup(bool infoReceived)
{
    m_startupDone = true;
    // The tooltip is the caption of this moment: the product title.
    m_notifier->showIcon(windowIcon(), windowTitle());
    if (!infoReceived)
        m_notifier->notify(QString::fromUtf8(kServiceInfoFailed));
    m_loginPanel->offer(m_accounts->savedLogin());
    m_startupTimer.start();
    setWindowTitle(m_config.productTitle + QLatin1Char('(') + m_config.versionText +
                   QStringLiteral(") "));
    m_browser->mainPage()->setSilent(false);
    emit started();
}

void MainWindow::onStartupDelay()
{
    m_startupDelayPassed = true;
    // Without the service information the failure stays in sight, over the
    // hidden browser, until a retry brings the plan page.
    if (m_serviceInfoReceived)
        openPlanPage();
    // The clock is asked for now, and the refresh counts its period from
    // here.
    m_refresh->start();
}

void MainWindow::openPlanPage()
{
    const QString page = planPageUrl(m_planUrl, m_accounts->account(), m_accounts->password());
    m_browser->navigate(page);
    m_browser->show();
    m_labels->at(WindowLabel::Status)->hide();
    m_planPageOpened = !page.isEmpty();
}

void MainWindow::onLabelClicked(WindowLabel label)
{
    switch (label) {
    case WindowLabel::LogIn:
        openLoginPanel(m_loginPanel, m_signUpPanel);
        break;
    case WindowLabel::SignUp:
        openSignUpPanel(m_loginPanel, m_signUpPanel);
        break;
    case WindowLabel::CopyBetNumbers:
        m_copyCommands->copyCodes();
        break;
    case WindowLabel::CopyPlan:
        m_copyCommands->copyPlan();
        break;
    case WindowLabel::Status:
    case WindowLabel::Announcement:
    case WindowLabel::ExportCaption:
        break;
    }
}

void MainWindow::onAutostartChosen(bool on)
{
    if (on)
        m_autostart.write(QCoreApplication::applicationFilePath(), m_config.productTitle);
    else
        m_autostart.remove();
    // The item shows what holds, a failed write included.
    m_notifier->setAutostartChecked(m_autostart.exists());
}

void MainWindow::onLoggedIn(const QString &account)
{
    setWindowTitle(windowTitle() + QStringLiteral("- ") + account);
    m_browser->navigate(planPageUrl(m_planUrl, m_accounts->account(), m_accounts->password()));
    for (WindowLabel hidden : {WindowLabel::LogIn, WindowLabel::SignUp})
        m_labels->at(hidden)->hide();
    for (WindowLabel shown :
         {WindowLabel::CopyBetNumbers, WindowLabel::CopyPlan, WindowLabel::ExportCaption})
        m_labels->at(shown)->show();
    m_exportBox->show();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_unloading) {
        event->accept();
        return;
    }
    // A close from the window system (close box, window menu, shortcut)
    // asks first; every other close goes ahead.
    if (event->spontaneous() && !confirmClose()) {
        event->ignore();
        return;
    }
    event->accept();
    unload();
}

void MainWindow::askToClose()
{
    if (m_unloading)
        return;
    // The question belongs to the window: it comes up with the window in
    // sight, not over a minimized one.
    bringToFront();
    if (confirmClose())
        closeWithoutAsking();
}

// The question of the close box; false when it is already being asked.
bool MainWindow::confirmClose()
{
    if (m_askingToClose)
        return false;
    m_askingToClose = true;
    const bool ok = m_messages->confirm(QStringLiteral("确认退出?"),
                                        m_config.productTitle + QStringLiteral(" - 关闭提示"));
    m_askingToClose = false;
    return ok;
}

void MainWindow::bringToFront()
{
    if (!m_startupDone || m_unloading)
        return;
    m_placement->prepareToShow();
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void MainWindow::closeWithoutAsking()
{
    hide();
    unload();
}

void MainWindow::unload()
{
    if (m_unloading)
        return;
    m_unloading = true;
    // Nothing may run once the unload has begun: the timers stop first.
    m_heartbeat->stop();
    m_startupTimer.stop();
    m_serviceRetry.stop();
    m_notifier->hideIcon();
    // The process ends at once: the window's place is saved now.
    m_placement->save();
    m_endProcess();
}

} // namespace marovi
