// The login and sign-up panels: their frames and controls, and the login and
// sign-up requests to the vendor service.
#pragma once

#include "net/httpexchange.h"

#include <QObject>
#include <QString>

#include <chrono>

class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QWidget;

namespace marovi {

class DistributorCode;
class MessageBoxes;
class TipsLabels;
struct AppConfig;

// The notice of a login that could not be saved anywhere: it holds for this
// run only.
inline constexpr char kUnsavedLoginNotice[] = "登录信息无法保存，下次启动软件需要重新登录！";

class AccountPanels : public QObject
{
    Q_OBJECT
public:
    // Builds both panels, hidden, on window, with their captions added to
    // labels. Login and sign-up send the distributor code read last. The
    // other arguments must outlive the panels.
    AccountPanels(QWidget *window, TipsLabels *labels, const AppConfig &config,
                  const DistributorCode *code, HttpClient *http, MessageBoxes *messages,
                  std::chrono::milliseconds responseLimit = kResponseWaitLimit);

    QFrame *loginFrame() const { return m_loginFrame; }
    QFrame *signUpFrame() const { return m_signUpFrame; }
    // One panel shown, the other hidden.
    void showLogin();
    void showSignUp();
    void hidePanels();

    // Fills the login boxes from the settings file.
    void loadSavedLogin();
    // Fills the sign-up panel's platform list; an empty list changes nothing.
    void setPlatformList(const QString &platformList);

    // The account logged in with, and its password; empty before a login.
    QString account() const { return m_account; }
    QString password() const { return m_password; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // The service accepted the login; the login is saved and the panel gone.
    void loggedIn(const QString &account, const QString &password);
    // The user must be told: a login could not be saved (told once).
    void noticeDue(const QString &text);
    // A login or sign-up request (a GET) ended with this result.
    void requestEnded(const marovi::HttpResult &result);

private:
    void build(QWidget *window, TipsLabels *labels);
    void logIn();
    void signUp();

    const AppConfig &m_config;
    const DistributorCode *m_code;
    HttpClient *m_http;
    MessageBoxes *m_messages;
    std::chrono::milliseconds m_responseLimit;
    QString m_platformList;
    QString m_account;
    QString m_password;
    bool m_toldUnsaved = false;

    QFrame *m_loginFrame = nullptr;
    QFrame *m_signUpFrame = nullptr;
    QLineEdit *m_loginUser = nullptr;
    QLineEdit *m_loginPass = nullptr;
    QPushButton *m_loginButton = nullptr;
    QPushButton *m_goToSignUp = nullptr;
    QPushButton *m_closeLogin = nullptr;
    QLineEdit *m_signUpUser = nullptr;
    QLineEdit *m_signUpPass = nullptr;
    QLineEdit *m_signUpEmail = nullptr;
    QComboBox *m_platform = nullptr;
    QLineEdit *m_platformAccount = nullptr;
    QPushButton *m_signUpButton = nullptr;
    QPushButton *m_cancelSignUp = nullptr;
};

} // namespace marovi
