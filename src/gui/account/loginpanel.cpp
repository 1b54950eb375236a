#include "account/loginpanel.h"

#include "account/accountservice.h"
#include "account/maskstyle.h"
#include "account/panelcontrols.h"
#include "ui/messageboxes.h"
#include "ui/twips.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

namespace marovi {

namespace {

// The numbers of the captions' object names.
constexpr int kAccountCaption = 24;
constexpr int kPasswordCaption = 25;

} // namespace

LoginPanel::LoginPanel(QWidget *parent, AccountService *service, MessageBoxes *messages)
    : QFrame(parent), m_service(service), m_messages(messages)
{
    setUpPanelFrame(this, "frame_login");
    placeTwips(this, 8400, 8160, 6732, 955);

    // One row; positions in twips, relative to the panel.
    const QColor buttonFace = palette().color(QPalette::Button);
    makeCaption(this, kAccountCaption, "账号：", 120, 280, 732, 252);
    m_account = makeTextBox(this, "login_user", 840, 240, 1332, 390, buttonFace);
    makeCaption(this, kPasswordCaption, "密码：", 2400, 280, 732, 252);
    m_password = makeTextBox(this, "login_pass", 3120, 240, 1332, 390, buttonFace);
    maskWithAsterisks(m_password);
    m_logIn = makeButton(this, "vip_login", "登录", 4680, 240, 732, 396);
    m_goToSignUp = makeButton(this, "vip_gotoreg", "注册", 5520, 240, 732, 396);
    QPushButton *close = makeButton(this, "vip_closelogin", "x", 6360, 240, 252, 396);

    onVisibleClick(m_logIn, this, [this] { logIn(); });
    onVisibleClick(m_goToSignUp, this, [this] { emit signUpChosen(); });
    onVisibleClick(close, this, [this] { emit closeChosen(); });
    // Escape closes the panel, as its close button does.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &LoginPanel::closeChosen);
    // Enter in the password box logs in.
    m_password->installEventFilter(this);

    connect(m_service, &AccountService::loggedIn, this, [this] {
        hide();
        requestDone();
    });
    connect(m_service, &AccountService::loginRefused, this, [this](const QString &text) {
        m_messages->information(readableText(text));
        requestDone();
    });
}

bool LoginPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // As a click on the button: nothing while it is disabled, that
            // is while the request is on its way.
            m_logIn->click();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void LoginPanel::open()
{
    show();
    // The keyboard goes on in the panel: at the first box still empty.
    (m_account->text().isEmpty() ? m_account : m_password)->setFocus();
}

void LoginPanel::offer(const SavedLogin &login)
{
    if (!login.account.isEmpty())
        m_account->setText(login.account);
    if (!login.password.isEmpty())
        m_password->setText(login.password);
}

void LoginPanel::fill(const QString &account, const QString &password)
{
    m_account->setText(account);
    m_password->setText(password);
}

void LoginPanel::logIn()
{
    if (trimSpaces(m_account->text()).isEmpty() || trimSpaces(m_password->text()).isEmpty()) {
        m_messages->information(QStringLiteral("请输入用户名和密码以登陆软件"));
        return;
    }
    m_logIn->setEnabled(false);
    m_goToSignUp->setEnabled(false);
    m_service->logIn(m_account->text(), m_password->text());
}

void LoginPanel::requestDone()
{
    m_logIn->setEnabled(true);
    m_goToSignUp->setEnabled(true);
}

} // namespace marovi
