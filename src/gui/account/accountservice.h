// The login and sign-up requests to the vendor service: sent, their replies
// judged, and a successful login saved in the settings file.
#pragma once

#include "account/accounttools.h"
#include "net/httpexchange.h"

#include <QObject>
#include <QString>

#include <chrono>

namespace marovi {

class SettingsStore;

class DistributorCode;
struct AppConfig;

// The notice of a login that could not be saved anywhere: it holds for this
// run only.
inline constexpr char kUnsavedLoginNotice[] = "登录信息无法保存，下次启动软件需要重新登录！";

// The login of the settings file; a value missing there is empty.
struct SavedLogin {
    QString account;
    QString password;
};

class AccountService : public QObject
{
    Q_OBJECT
public:
    // Login and sign-up send the distributor code read last; a successful
    // login is saved through settings. The arguments must outlive the
    // service.
    AccountService(const AppConfig &config, SettingsStore *settings, const DistributorCode *code,
                   HttpClient *http, std::chrono::milliseconds responseLimit = kResponseWaitLimit,
                   QObject *parent = nullptr);

    // Sends a login with the account and password as typed; they go out
    // trimmed of spaces, and are saved as typed when the service accepts
    // them. Both must hold more than spaces. Reports once: loggedIn() or
    // loginRefused().
    void logIn(const QString &typedAccount, const QString &typedPassword);
    // Sends a sign-up with these values. Reports once: signedUp() or
    // signUpRefused().
    void signUp(const SignUpFields &fields);

    // The login saved by the last successful login of any run.
    SavedLogin savedLogin() const;

    // The account logged in with, and its password, trimmed; empty before a
    // login.
    QString account() const { return m_account; }
    QString password() const { return m_password; }

signals:
    // The service accepted the login, and it is saved when it can be.
    void loggedIn(const QString &account, const QString &password);
    // The service refused the login, or did not answer: what to tell the
    // user, whole ("[br]" already a line break).
    void loginRefused(const QString &text);
    // The service accepted the sign-up of these values.
    void signedUp(const QString &account, const QString &password);
    void signUpRefused(const QString &text);
    // The user must be told: a login could not be saved (told once).
    void noticeDue(const QString &text);
    // A login or sign-up request (a GET) ended with this result; told
    // before its outcome.
    void requestEnded(const marovi::HttpResult &result);

private:
    // The one place the login is written: both keys or neither.
    bool saveLogin(const QString &typedAccount, const QString &typedPassword);

    const AppConfig &m_config;
    SettingsStore *m_settings;
    const DistributorCode *m_code;
    HttpClient *m_http;
    std::chrono::milliseconds m_responseLimit;
    QString m_account;
    QString m_password;
    bool m_toldUnsaved = false;
};

} // namespace marovi
