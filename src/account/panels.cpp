// The login and sign-up panels of the main window.
#include "account/accounttools.h"
#include "account/maskstyle.h"
#include "app/appstate.h"
#include "app/exporttextbox.h"
#include "app/messageboxes.h"
#include "app/tavik.h"
#include "net/httprequest.h"
#include "page/mainweb.h"
#include "settings/ini.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace marovi {

using namespace kestro_tools;

namespace {

// Dark grey text for the account boxes and the combo box, a light grey background for the sign-up
// boxes, and a mid grey for the sign-up hint.
const QColor kBoxText(64, 64, 64);
const QColor kRegBoxBackground(224, 224, 224);
const QColor kHintGrey(128, 128, 128);

// Settings section and keys for the login text. vip_login_Click writes them after a successful
// login, and loadSavedLogin reads them back into the boxes.
const QString kLoginSection = QStringLiteral("vip_user_info");
const QString kLoginUserKey = QStringLiteral("login_user");
const QString kLoginPassKey = QStringLiteral("login_pass");

// Starts from the widget's font so that only the family changes. Liberation Sans is the fallback
// where Arial is not installed.
QFont arial(const QWidget *widget)
{
    QFont font = widget->font();
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    return font;
}

// Sets both the Text/Base pair and the ButtonText/Button pair, so the same call colours line edits
// and the platform combo box.
void colourBox(QWidget *box, const QColor &background)
{
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, kBoxText);
    palette.setColor(QPalette::ButtonText, kBoxText);
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Button, background);
    box->setPalette(palette);
}

} // namespace

// Creates every widget of frame_login and frame_reg and connects their buttons. It has to run
// before loadSavedLogin, loadPlatformList or any click handler, since these use the boxes and
// buttons it creates.
void Tavik::buildAccountPanels()
{
    // Positions in twips, relative to the panel.
    const auto label = [this](int index, QWidget *frame, const char *text, int left, int top,
                              int width, int height) {
        // The index puts the caption into that slot of tips_label, the same numbered array whose
        // slots vip_login_Click later shows or hides.
        TipsLabel *caption = tips_label.add(index, frame, QString::fromUtf8(text));
        placeTwips(caption, left, top, width, height);
        return caption;
    };
    const auto textBox = [this](QWidget *frame, const char *name, int left, int top, int width,
                                int height, const QColor &background) {
        auto *box = new QLineEdit(frame);
        box->setObjectName(QString::fromLatin1(name));
        placeTwips(box, left, top, width, height);
        box->setFont(arial(this));
        colourBox(box, background);
        return box;
    };
    const auto button = [this](QWidget *frame, const char *name, const char *text, int left,
                               int top, int width, int height) {
        auto *pushButton = new QPushButton(QString::fromUtf8(text), frame);
        pushButton->setObjectName(QString::fromLatin1(name));
        pushButton->setAutoDefault(false);
        placeTwips(pushButton, left, top, width, height);
        return pushButton;
    };

    // Login panel: one row.
    const QColor buttonFace = palette().color(QPalette::Button);
    label(24, frame_login, "账号：", 120, 280, 732, 252);
    login_user = textBox(frame_login, "login_user", 840, 240, 1332, 390, buttonFace);
    label(25, frame_login, "密码：", 2400, 280, 732, 252);
    login_pass = textBox(frame_login, "login_pass", 3120, 240, 1332, 390, buttonFace);
    // Gives the box the shared style with "*" as the mask character and switches it to password
    // echo.
    maskWithAsterisks(login_pass);
    vip_login = button(frame_login, "vip_login", "登录", 4680, 240, 732, 396);
    vip_gotoreg = button(frame_login, "vip_gotoreg", "注册", 5520, 240, 732, 396);
    vip_closelogin = button(frame_login, "vip_closelogin", "x", 6360, 240, 252, 396);

    // Sign-up panel: top to bottom.
    label(27, frame_reg, "账号：", 120, 240, 735, 255);
    reg_user = textBox(frame_reg, "reg_user", 960, 200, 1692, 405, kRegBoxBackground);
    label(26, frame_reg, "密码：", 120, 720, 735, 255);
    reg_pass = textBox(frame_reg, "reg_pass", 960, 650, 1692, 405, kRegBoxBackground);
    label(29, frame_reg, "邮箱：", 120, 1150, 735, 255);
    reg_email = textBox(frame_reg, "reg_email", 960, 1100, 1692, 405, kRegBoxBackground);
    // Preset so the user types around the "@". vip_reg_Click only checks that the box is not
    // empty, so a lone "@" passes on the client side.
    reg_email->setText(QStringLiteral("@"));
    label(44, frame_reg, "平台：", 120, 1600, 735, 255);
    reg_pt = new QComboBox(frame_reg);
    reg_pt->setObjectName(QStringLiteral("reg_pt"));
    // Only names from the loaded list can be chosen. Until loadPlatformList fills the box,
    // currentText is empty and vip_reg_Click stops at its completeness check.
    reg_pt->setEditable(false);
    placeTwips(reg_pt, 960, 1560, 1692, 375);
    colourBox(reg_pt, kRegBoxBackground);
    TipsLabel *attachCaption = label(28, frame_reg, "绑定彩票平台账号", 120, 2000, 735, 495);
    // Two lines high: the caption wraps.
    attachCaption->setWordWrap(true);
    attachCaption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    user_shishicaiattachid =
        textBox(frame_reg, "user_shishicaiattachid", 960, 2040, 1692, 405, kRegBoxBackground);
    TipsLabel *hint = label(30, frame_reg, "请认真填写，并牢记注册信息", 120, 2520, 2532, 372);
    QPalette hintPalette = hint->palette();
    hintPalette.setColor(QPalette::WindowText, kHintGrey);
    hint->setPalette(hintPalette);
    vip_reg = button(frame_reg, "vip_reg", "提交", 240, 2880, 972, 252);
    vip_reg_undo = button(frame_reg, "vip_reg_undo", "取消", 1440, 2880, 972, 252);

    connect(vip_login, &QPushButton::clicked, this, &Tavik::vip_login_Click);
    connect(vip_gotoreg, &QPushButton::clicked, this, &Tavik::vip_gotoreg_Click);
    connect(vip_closelogin, &QPushButton::clicked, this, &Tavik::vip_closelogin_Click);
    connect(vip_reg, &QPushButton::clicked, this, &Tavik::vip_reg_Click);
    connect(vip_reg_undo, &QPushButton::clicked, this, &Tavik::vip_reg_undo_Click);
}

void Tavik::loadSavedLogin()
{
    setTextFromIni(kLoginSection, kLoginUserKey, login_user);
    setTextFromIni(kLoginSection, kLoginPassKey, login_pass);
}

void Tavik::loadPlatformList()
{
    AppState &state = appState();
    // With no list text, both the combo box and platformLookupText stay as they were.
    if (state.platformListText.isEmpty())
        return;
    state.platformLookupText = state.platformListText;
    fillList(reg_pt, platformNames(state.platformListText), 0);
}

void Tavik::vip_login_Click()
{
    AppState &state = appState();
    // The boxes as they stand now: the request and the saved login both come
    // from these, whatever is typed into the boxes during the wait.
    const QString typedUser = login_user->text();
    const QString typedPass = login_pass->text();
    // The request and the state get trimmed copies, while the settings keep the untrimmed box
    // text. For example, " bob " logs in as "bob" but is saved and restored as " bob ".
    const QString account = trimSpaces(typedUser);
    const QString password = trimSpaces(typedPass);
    if (account.isEmpty() || password.isEmpty()) {
        messages().information(QStringLiteral("请输入用户名和密码以登陆软件"));
        return;
    }
    state.accountName = account;
    state.accountPassword = password;
    // Both buttons stay disabled until the reply is judged and are re-enabled at the end, whatever
    // the outcome.
    vip_login->setEnabled(false);
    vip_gotoreg->setEnabled(false);

    const AccountReply reply = judgeLoginReply(getWebContent(loginUrl(state, account, password)));
    if (reply.kind == AccountReply::Succeeded) {
        ini::ini_write(kLoginSection, kLoginUserKey, typedUser, state.settingsPath);
        ini::ini_write(kLoginSection, kLoginPassKey, typedPass, state.settingsPath);
        // Each successful login appends "- " and the account to the title as it then stands.
        setWindowTitle(windowTitle() + QStringLiteral("- ") + account);
        // The shop page gets the trimmed account and password just stored in the state.
        tavik_main_web->navigate(
            shopPageUrl(state.shopUrl, state.accountName, state.accountPassword));
        // On success the window switches from the login panel to the plan view: captions 1 and 2
        // are hidden, and captions 5, 7 and 6 and outplan are shown.
        frame_login->hide();
        tips_label[1]->hide();
        tips_label[2]->hide();
        tips_label[5]->show();
        tips_label[7]->show();
        tips_label[6]->show();
        outplan->show();
    } else {
        messages().information(reply.text);
    }
    vip_login->setEnabled(true);
    vip_gotoreg->setEnabled(true);
}

void Tavik::vip_closelogin_Click()
{
    // vip_reg_undo_Click hides the same two panels.
    frame_login->hide();
    frame_reg->hide();
}

void Tavik::vip_gotoreg_Click()
{
    frame_reg->show();
    frame_login->hide();
}

void Tavik::vip_reg_Click()
{
    AppState &state = appState();
    SignUpFields fields;
    fields.account = trimSpaces(reg_user->text());
    fields.password = trimSpaces(reg_pass->text());
    fields.platformAccount = trimSpaces(user_shishicaiattachid->text());
    const QString platform = trimSpaces(reg_pt->currentText());
    fields.email = trimSpaces(reg_email->text());
    // Disabled before the check, so the early return below has to enable it again. vip_reg_undo is
    // disabled only once the request is about to be sent.
    vip_reg->setEnabled(false);
    if (fields.account.isEmpty() || fields.password.isEmpty() || fields.platformAccount.isEmpty() ||
        platform.isEmpty() || fields.email.isEmpty()) {
        messages().information(QStringLiteral(
            "请把注册信息填写完整：账号、密码、邮箱、平台和绑定的彩票平台账号都不能为空。"));
        vip_reg->setEnabled(true);
        return;
    }
    fields.platformValue = platformValue(platform);
    vip_reg_undo->setEnabled(false);

    const AccountReply reply = judgeSignUpReply(getWebContent(signUpUrl(state, fields)));
    if (reply.kind == AccountReply::Succeeded) {
        // After a successful sign-up the new account and password go into the login boxes and the
        // login panel is shown. Nothing is written to the settings until a login succeeds.
        login_user->setText(fields.account);
        login_pass->setText(fields.password);
        frame_reg->hide();
        frame_login->show();
    } else {
        messages().information(reply.text);
    }
    vip_reg->setEnabled(true);
    vip_reg_undo->setEnabled(true);
}

void Tavik::vip_reg_undo_Click()
{
    frame_reg->hide();
    frame_login->hide();
}

} // namespace marovi
