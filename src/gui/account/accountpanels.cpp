/*
 * Builds the login and sign-up panels as hidden frames over the window and sends their requests to
 * the service. A panel's buttons act only while that panel is visible; Enter in a box presses the
 * panel's button, and Escape hides the panels. logIn and signUp read the boxes, disable their
 * buttons and send one GET through the HttpClient. The reply callback enables the buttons again
 * whatever the outcome. A successful login is saved and announced with loggedIn; a successful
 * sign-up copies its account and password into the login panel and shows it.
 */
#include "account/accountpanels.h"

#include "account/accounttools.h"
#include "account/maskstyle.h"
#include "settings/appconfig.h"
#include "settings/distributorcode.h"
#include "ui/messageboxes.h"
#include "ui/tipslabel.h"
#include "ui/twips.h"

#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QShortcut>

#include <initializer_list>

namespace marovi {

namespace {

const QColor kBoxText(64, 64, 64);
const QColor kRegBoxBackground(224, 224, 224);
const QColor kHintGrey(128, 128, 128);

// The section and keys of the settings file that hold the saved login.
const QString kLoginSection = QStringLiteral("vip_user_info");
const QString kLoginUserKey = QStringLiteral("login_user");
const QString kLoginPassKey = QStringLiteral("login_pass");

QFont arial(const QWidget *widget)
{
    QFont font = widget->font();
    // Arial where it is installed, otherwise Liberation Sans.
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    return font;
}

void colourBox(QWidget *box, const QColor &background)
{
    // Both the text-box roles (Text, Base) and the button roles (ButtonText, Button) are set, so
    // one call colours line edits and the combo box alike.
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, kBoxText);
    palette.setColor(QPalette::ButtonText, kBoxText);
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Button, background);
    box->setPalette(palette);
}

} // namespace

// The panels object is parented to window, so it is destroyed with the window; all widgets are
// built here at once.
AccountPanels::AccountPanels(QWidget *window, TipsLabels *labels, const AppConfig &config,
                             const DistributorCode *code, HttpClient *http, MessageBoxes *messages,
                             std::chrono::milliseconds responseLimit)
    : QObject(window), m_config(config), m_code(code), m_http(http), m_messages(messages),
      m_responseLimit(responseLimit)
{
    build(window, labels);
}

namespace {

// The platform list's items: where the list is hidden with its panel, they
// have no place on screen, so that assistive tools do not report them as
// showing.
class PlatformListView : public QListView
{
public:
    explicit PlatformListView(QComboBox *list) : m_list(list) {}

    QRect visualRect(const QModelIndex &index) const override
    {
        return m_list->isVisible() ? QListView::visualRect(index) : QRect();
    }

private:
    QComboBox *m_list;
};

} // namespace

void AccountPanels::build(QWidget *window, TipsLabels *labels)
{
    m_loginFrame = new QFrame(window);
    m_loginFrame->setObjectName(QStringLiteral("frame_login"));
    placeTwips(m_loginFrame, 8400, 8160, 6732, 955);
    m_signUpFrame = new QFrame(window);
    m_signUpFrame->setObjectName(QStringLiteral("frame_reg"));
    placeTwips(m_signUpFrame, 12360, 5760, 2772, 3375);
    for (QFrame *frame : {m_loginFrame, m_signUpFrame}) {
        frame->setFrameShape(QFrame::Box);
        frame->setAutoFillBackground(true);
        frame->hide();
        // The panels stack above the browser.
        frame->raise();
    }

    // Positions in twips, relative to the panel.
    const auto label = [labels](int index, QWidget *frame, const char *text, int left, int top,
                                int width, int height) {
        // The caption comes from labels under the given index and is then placed in the frame.
        TipsLabel *caption = labels->add(index, frame, QString::fromUtf8(text));
        placeTwips(caption, left, top, width, height);
        return caption;
    };
    const auto textBox = [window](QWidget *frame, const char *name, int left, int top, int width,
                                  int height, const QColor &background) {
        auto *box = new QLineEdit(frame);
        box->setObjectName(QString::fromLatin1(name));
        placeTwips(box, left, top, width, height);
        box->setFont(arial(window));
        colourBox(box, background);
        return box;
    };
    const auto button = [](QWidget *frame, const char *name, const char *text, int left, int top,
                           int width, int height) {
        auto *pushButton = new QPushButton(QString::fromUtf8(text), frame);
        pushButton->setObjectName(QString::fromLatin1(name));
        // Enter on a focused button does nothing; it acts only through the event filter on the
        // boxes.
        pushButton->setAutoDefault(false);
        placeTwips(pushButton, left, top, width, height);
        return pushButton;
    };

    // Login panel: one row.
    const QColor buttonFace = window->palette().color(QPalette::Button);
    label(24, m_loginFrame, "账号：", 120, 280, 732, 252);
    // The login boxes take the window's button colour as background; the sign-up boxes use the
    // fixed light grey.
    m_loginUser = textBox(m_loginFrame, "login_user", 840, 240, 1332, 390, buttonFace);
    label(25, m_loginFrame, "密码：", 2400, 280, 732, 252);
    m_loginPass = textBox(m_loginFrame, "login_pass", 3120, 240, 1332, 390, buttonFace);
    maskWithAsterisks(m_loginPass);
    m_loginButton = button(m_loginFrame, "vip_login", "登录", 4680, 240, 732, 396);
    m_goToSignUp = button(m_loginFrame, "vip_gotoreg", "注册", 5520, 240, 732, 396);
    m_closeLogin = button(m_loginFrame, "vip_closelogin", "x", 6360, 240, 252, 396);

    // Sign-up panel: top to bottom.
    label(27, m_signUpFrame, "账号：", 120, 240, 735, 255);
    m_signUpUser = textBox(m_signUpFrame, "reg_user", 960, 200, 1692, 405, kRegBoxBackground);
    label(26, m_signUpFrame, "密码：", 120, 720, 735, 255);
    m_signUpPass = textBox(m_signUpFrame, "reg_pass", 960, 650, 1692, 405, kRegBoxBackground);
    label(29, m_signUpFrame, "邮箱：", 120, 1150, 735, 255);
    m_signUpEmail = textBox(m_signUpFrame, "reg_email", 960, 1100, 1692, 405, kRegBoxBackground);
    // The e-mail box starts as "@", so an untouched box still passes the empty check in signUp.
    m_signUpEmail->setText(QStringLiteral("@"));
    label(44, m_signUpFrame, "平台：", 120, 1600, 735, 255);
    m_platform = new QComboBox(m_signUpFrame);
    // The view gets the combo box itself, whose visibility it checks for every item rectangle.
    m_platform->setView(new PlatformListView(m_platform));
    m_platform->setObjectName(QStringLiteral("reg_pt"));
    m_platform->setEditable(false);
    placeTwips(m_platform, 960, 1560, 1692, 375);
    colourBox(m_platform, kRegBoxBackground);
    TipsLabel *attachCaption = label(28, m_signUpFrame, "绑定彩票平台账号", 120, 2000, 735, 495);
    // Two lines high: the caption wraps.
    attachCaption->setWordWrap(true);
    attachCaption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_platformAccount =
        textBox(m_signUpFrame, "user_shishicaiattachid", 960, 2040, 1692, 405, kRegBoxBackground);
    TipsLabel *hint = label(30, m_signUpFrame, "请认真填写，并牢记注册信息", 120, 2520, 2532, 372);
    QPalette hintPalette = hint->palette();
    hintPalette.setColor(QPalette::WindowText, kHintGrey);
    hint->setPalette(hintPalette);
    m_signUpButton = button(m_signUpFrame, "vip_reg", "提交", 240, 2880, 972, 252);
    m_cancelSignUp = button(m_signUpFrame, "vip_reg_undo", "取消", 1440, 2880, 972, 252);

    // A button of a hidden panel does nothing, however it is pressed (an
    // assistive tool can press what no one can see).
    const auto onClick = [this](QPushButton *button, void (AccountPanels::*run)()) {
        connect(button, &QPushButton::clicked, this, [this, button, run] {
            // The check is relative to the window: a hidden panel blocks its buttons, while a
            // hidden or minimised window does not.
            if (button->isVisibleTo(button->window()))
                (this->*run)();
        });
    };
    onClick(m_loginButton, &AccountPanels::logIn);
    onClick(m_goToSignUp, &AccountPanels::showSignUp);
    onClick(m_closeLogin, &AccountPanels::hidePanels);
    onClick(m_signUpButton, &AccountPanels::signUp);
    onClick(m_cancelSignUp, &AccountPanels::hidePanels);
    // Escape closes a panel, as its close button does.
    for (QFrame *frame : {m_loginFrame, m_signUpFrame}) {
        auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), frame);
        // Escape acts only while the focus is inside that panel.
        escape->setContext(Qt::WidgetWithChildrenShortcut);
        connect(escape, &QShortcut::activated, this, &AccountPanels::hidePanels);
    }

    // Enter in the password box logs in; Enter in any box of the sign-up
    // panel signs up.
    for (QWidget *box : std::initializer_list<QWidget *>{
             m_loginPass, m_signUpUser, m_signUpPass, m_signUpEmail, m_platform, m_platformAccount})
        box->installEventFilter(this);
}

bool AccountPanels::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // As a click on the panel's button: nothing while it is disabled,
            // that is while its request is on its way.
            QPushButton *button = watched == m_loginPass ? m_loginButton : m_signUpButton;
            // Any watched box other than the login password box belongs to the sign-up panel, so
            // Enter there presses the sign-up button.
            button->click();
            // The key is consumed, so neither the box nor the combo box's own Enter handling sees
            // it.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void AccountPanels::showLogin()
{
    m_loginFrame->show();
    m_signUpFrame->hide();
    // The keyboard goes on in the panel: at the first box still empty.
    (m_loginUser->text().isEmpty() ? m_loginUser : m_loginPass)->setFocus();
}

void AccountPanels::showSignUp()
{
    m_loginFrame->hide();
    m_signUpFrame->show();
    m_signUpUser->setFocus();
}

void AccountPanels::hidePanels()
{
    m_loginFrame->hide();
    m_signUpFrame->hide();
}

void AccountPanels::loadSavedLogin()
{
    // Both boxes are filled from the same section that a successful login writes.
    setTextFromIni(m_config.settings, kLoginSection, kLoginUserKey, m_loginUser);
    setTextFromIni(m_config.settings, kLoginSection, kLoginPassKey, m_loginPass);
}

void AccountPanels::setPlatformList(const QString &platformList)
{
    if (platformList.isEmpty())
        return;
    // The raw list is kept because signUp later takes the chosen item's value from it by index.
    m_platformList = platformList;
    fillList(m_platform, platformNames(platformList), 0);
}

void AccountPanels::logIn()
{
    // The boxes as they stand now: the request and the saved login both come
    // from these, whatever is typed into the boxes during the wait.
    const QString typedUser = m_loginUser->text();
    const QString typedPass = m_loginPass->text();
    // The trimmed texts go into the request and are kept as the account; the typed texts,
    // untrimmed, are what gets saved.
    const QString account = trimSpaces(typedUser);
    const QString password = trimSpaces(typedPass);
    if (account.isEmpty() || password.isEmpty()) {
        m_messages->information(QStringLiteral("请输入用户名和密码以登陆软件"));
        return;
    }
    // Both buttons stay disabled until the reply callback runs, so no second login and no switch
    // to sign-up happens meanwhile.
    m_loginButton->setEnabled(false);
    m_goToSignUp->setEnabled(false);

    HttpRequest request = HttpRequest::get(loginUrl(m_config, m_code->last(), account, password));
    request.limit = m_responseLimit;
    // The callback captures by value the texts read before sending.
    m_http->send(request, this, [=](const HttpResult &result) {
        // requestEnded is emitted for every result, success or not, before the reply is judged.
        emit requestEnded(result);
        const AccountReply reply = judgeLoginReply(result.body, result.status);
        if (reply.kind == AccountReply::Succeeded) {
            // Both keys or neither: never an account saved with another's
            // password.
            const bool saved = m_config.settings.writeValues(
                kLoginSection, {{kLoginUserKey, typedUser}, {kLoginPassKey, typedPass}});
            // The login holds all the same; the user learns, once, that it
            // will have to be typed again at the next start.
            if (!saved && !m_toldUnsaved) {
                m_toldUnsaved = true;
                emit noticeDue(QString::fromUtf8(kUnsavedLoginNotice));
            }
            // From here on, account() and password() report the trimmed values.
            m_account = account;
            m_password = password;
            m_loginFrame->hide();
            emit loggedIn(account, password);
        } else {
            // On any other reply the panel stays open with its boxes unchanged, and the reply's
            // text is shown to the user.
            m_messages->information(readableText(reply.text));
        }
        m_loginButton->setEnabled(true);
        m_goToSignUp->setEnabled(true);
    });
}

void AccountPanels::signUp()
{
    SignUpFields fields;
    fields.account = trimSpaces(m_signUpUser->text());
    fields.password = trimSpaces(m_signUpPass->text());
    fields.platformAccount = trimSpaces(m_platformAccount->text());
    const QString platform = trimSpaces(m_platform->currentText());
    fields.email = trimSpaces(m_signUpEmail->text());
    // The button is disabled before the fields are checked and enabled again on the early return,
    // so it stays disabled only during a request.
    m_signUpButton->setEnabled(false);
    if (fields.account.isEmpty() || fields.password.isEmpty() || fields.platformAccount.isEmpty() ||
        platform.isEmpty() || fields.email.isEmpty()) {
        m_messages->information(QStringLiteral(
            "请把注册信息填写完整：账号、密码、邮箱、平台和绑定的彩票平台账号都不能为空。"));
        m_signUpButton->setEnabled(true);
        return;
    }
    // The value of the item chosen, by its place in the list: names may
    // repeat or contain one another.
    fields.platformValue = platformValueAt(m_platformList, m_platform->currentIndex());
    // Cancel is disabled too, but Escape still hides the panel; the callback still runs and, on
    // success, shows the login panel.
    m_cancelSignUp->setEnabled(false);

    HttpRequest request = HttpRequest::get(signUpUrl(m_config, m_code->last(), fields));
    request.limit = m_responseLimit;
    m_http->send(request, this, [=](const HttpResult &result) {
        emit requestEnded(result);
        const AccountReply reply = judgeSignUpReply(result.body, result.status);
        if (reply.kind == AccountReply::Succeeded) {
            // The trimmed account and password go into the login boxes. showLogin then puts the
            // focus on the filled password box, so Enter logs in.
            m_loginUser->setText(fields.account);
            m_loginPass->setText(fields.password);
            showLogin();
        } else {
            m_messages->information(readableText(reply.text));
        }
        // Both buttons are enabled again whatever the reply.
        m_signUpButton->setEnabled(true);
        m_cancelSignUp->setEnabled(true);
    });
}

} // namespace marovi
