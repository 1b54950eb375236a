/*
 * The sign-up panel: boxes and a platform list, where a press of the submit button checks that all
 * five values hold more than spaces before handing them to AccountService::signUp. Its buttons
 * stay disabled until signedUp or signUpRefused comes back. setPlatformList stores the service's
 * list text, and the chosen item's value is then looked up by its index. pairPanels wires the two
 * panels to each other: closing either hides both, the login panel's sign-up button switches
 * panels, and a successful sign-up fills the login boxes and shows the login panel. openLoginPanel
 * and openSignUpPanel each hide the other panel before opening their own.
 */
#include "account/signuppanel.h"

#include "account/accountservice.h"
#include "account/loginpanel.h"
#include "account/panelcontrols.h"
#include "ui/labelstrip.h"
#include "ui/messageboxes.h"
#include "ui/twips.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QShortcut>

#include <initializer_list>

namespace marovi {

namespace {

const QColor kBoxBackground(224, 224, 224);
const QColor kHintGrey(128, 128, 128);

// The numbers of the captions' object names.
constexpr int kPasswordCaption = 26;
constexpr int kAccountCaption = 27;
constexpr int kPlatformAccountCaption = 28;
constexpr int kEmailCaption = 29;
constexpr int kHintCaption = 30;
constexpr int kPlatformCaption = 44;

// The platform list's items: where the list is hidden with its panel, they
// have no place on screen, so that assistive tools do not report them as
// showing.
class PlatformListView : public QListView
{
public:
    // The combo box is not owned here; setView below gives the view to the combo box.
    explicit PlatformListView(QComboBox *list) : m_list(list) {}

    QRect visualRect(const QModelIndex &index) const override
    {
        // An empty rectangle while the combo box is not visible, which is how the items are kept
        // off screen.
        return m_list->isVisible() ? QListView::visualRect(index) : QRect();
    }

private:
    QComboBox *m_list;
};

} // namespace

SignUpPanel::SignUpPanel(QWidget *parent, AccountService *service, MessageBoxes *messages)
    : QFrame(parent), m_service(service), m_messages(messages)
{
    setUpPanelFrame(this, "frame_reg");
    placeTwips(this, 12360, 5760, 2772, 3375);

    // Top to bottom; positions in twips, relative to the panel.
    makeCaption(this, kAccountCaption, "账号：", 120, 240, 735, 255);
    m_account = makeTextBox(this, "reg_user", 960, 200, 1692, 405, kBoxBackground);
    makeCaption(this, kPasswordCaption, "密码：", 120, 720, 735, 255);
    m_password = makeTextBox(this, "reg_pass", 960, 650, 1692, 405, kBoxBackground);
    makeCaption(this, kEmailCaption, "邮箱：", 120, 1150, 735, 255);
    m_email = makeTextBox(this, "reg_email", 960, 1100, 1692, 405, kBoxBackground);
    // The e-mail box starts with "@" in it, so this lone character already passes the non-empty
    // check in signUp.
    m_email->setText(QStringLiteral("@"));
    makeCaption(this, kPlatformCaption, "平台：", 120, 1600, 735, 255);
    m_platform = new QComboBox(this);
    m_platform->setView(new PlatformListView(m_platform));
    m_platform->setObjectName(QStringLiteral("reg_pt"));
    // Not editable, so currentText is one of the names fillList added, or empty before any list
    // arrives.
    m_platform->setEditable(false);
    placeTwips(m_platform, 960, 1560, 1692, 375);
    colourBox(m_platform, kBoxBackground);
    ClickableLabel *platformAccountCaption =
        makeCaption(this, kPlatformAccountCaption, "绑定彩票平台账号", 120, 2000, 735, 495);
    // Two lines high: the caption wraps.
    platformAccountCaption->setWordWrap(true);
    platformAccountCaption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_platformAccount =
        makeTextBox(this, "user_shishicaiattachid", 960, 2040, 1692, 405, kBoxBackground);
    ClickableLabel *hint =
        makeCaption(this, kHintCaption, "请认真填写，并牢记注册信息", 120, 2520, 2532, 372);
    setTextColour(hint, kHintGrey);
    m_signUp = makeButton(this, "vip_reg", "提交", 240, 2880, 972, 252);
    m_cancel = makeButton(this, "vip_reg_undo", "取消", 1440, 2880, 972, 252);

    onVisibleClick(m_signUp, this, [this] { signUp(); });
    onVisibleClick(m_cancel, this, [this] { emit closeChosen(); });
    // Escape closes the panel, as its cancel button does.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &SignUpPanel::closeChosen);
    // Enter in any box signs up.
    for (QWidget *box : std::initializer_list<QWidget *>{m_account, m_password, m_email, m_platform,
                                                         m_platformAccount})
        box->installEventFilter(this);

    // A successful sign-up only re-enables the buttons here; pairPanels handles the switch to the
    // login panel.
    connect(m_service, &AccountService::signedUp, this, &SignUpPanel::requestDone);
    connect(m_service, &AccountService::signUpRefused, this, [this](const QString &text) {
        m_messages->information(readableText(text));
        requestDone();
    });
}

bool SignUpPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // As a click on the button: nothing while it is disabled, that
            // is while the request is on its way.
            m_signUp->click();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void SignUpPanel::open()
{
    show();
    m_account->setFocus();
}

void SignUpPanel::setPlatformList(const QString &platformList)
{
    // An empty text keeps the earlier list and its items.
    if (platformList.isEmpty())
        return;
    // Kept so that platformValueAt can find the chosen item's value by index.
    m_platformList = platformList;
    // Index 0 selects the first name once the list is filled.
    fillList(m_platform, platformNames(platformList), 0);
}

void SignUpPanel::signUp()
{
    SignUpFields fields;
    fields.account = trimSpaces(m_account->text());
    fields.password = trimSpaces(m_password->text());
    fields.platformAccount = trimSpaces(m_platformAccount->text());
    // Names already had their spaces removed by platformNames, so trimming changes a name only
    // when it is empty or made of spaces.
    const QString platform = trimSpaces(m_platform->currentText());
    fields.email = trimSpaces(m_email->text());
    // Disabled before the check and enabled again if the check fails, so a second Enter while the
    // notice shows does nothing.
    m_signUp->setEnabled(false);
    if (fields.account.isEmpty() || fields.password.isEmpty() || fields.platformAccount.isEmpty() ||
        platform.isEmpty() || fields.email.isEmpty()) {
        m_messages->information(QStringLiteral(
            "请把注册信息填写完整：账号、密码、邮箱、平台和绑定的彩票平台账号都不能为空。"));
        m_signUp->setEnabled(true);
        return;
    }
    // The value of the item chosen, by its place in the list: names may
    // repeat or contain one another.
    fields.platformValue = platformValueAt(m_platformList, m_platform->currentIndex());
    // Cancel stays usable while fields are incomplete and is disabled only once the request is
    // sent; requestDone enables both buttons again.
    m_cancel->setEnabled(false);
    m_service->signUp(fields);
}

void SignUpPanel::requestDone()
{
    m_signUp->setEnabled(true);
    m_cancel->setEnabled(true);
}

void pairPanels(LoginPanel *login, SignUpPanel *signUp, AccountService *service)
{
    const auto hideBoth = [login, signUp] {
        login->hide();
        signUp->hide();
    };
    // Each connection's context is its sender panel, so the connection ends when that panel is
    // destroyed.
    QObject::connect(login, &LoginPanel::closeChosen, login, hideBoth);
    QObject::connect(signUp, &SignUpPanel::closeChosen, signUp, hideBoth);
    QObject::connect(login, &LoginPanel::signUpChosen, signUp,
                     [login, signUp] { openSignUpPanel(login, signUp); });
    QObject::connect(service, &AccountService::signedUp, login,
                     [login, signUp](const QString &account, const QString &password) {
                         // The values given are those the request sent, already trimmed by signUp.
                         login->fill(account, password);
                         openLoginPanel(login, signUp);
                     });
}

void openLoginPanel(LoginPanel *login, SignUpPanel *signUp)
{
    // The sign-up panel is hidden before the login panel opens, so focus goes to a login box.
    signUp->hide();
    login->open();
}

void openSignUpPanel(LoginPanel *login, SignUpPanel *signUp)
{
    login->hide();
    signUp->open();
}

} // namespace marovi
