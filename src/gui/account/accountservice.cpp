#include "account/accountservice.h"

#include "settings/appconfig.h"
#include "settings/distributorcode.h"
#include "settings/settingsstore.h"

namespace marovi {

namespace {

const QString kLoginSection = QStringLiteral("vip_user_info");
const QString kLoginUserKey = QStringLiteral("login_user");
const QString kLoginPassKey = QStringLiteral("login_pass");

} // namespace

AccountService::AccountService(const AppConfig &config, SettingsStore *settings,
                               const DistributorCode *code, HttpClient *http,
                               std::chrono::milliseconds responseLimit, QObject *parent)
    : QObject(parent), m_config(config), m_settings(settings), m_code(code), m_http(http),
      m_responseLimit(responseLimit)
{}

void AccountService::logIn(const QString &typedAccount, const QString &typedPassword)
{
    // The request and the saved login both come from the values given now,
    // whatever is typed into the boxes during the wait.
    const QString account = trimSpaces(typedAccount);
    const QString password = trimSpaces(typedPassword);
    HttpRequest request = HttpRequest::get(loginUrl(m_config, m_code->last(), account, password));
    request.limit = m_responseLimit;
    m_http->send(request, this, [=](const HttpResult &result) {
        emit requestEnded(result);
        const AccountReply reply = judgeLoginReply(result.body, result.status);
        if (reply.kind != AccountReply::Succeeded) {
            emit loginRefused(reply.text);
            return;
        }
        // The login holds all the same; the user learns, once, that it will
        // have to be typed again at the next start.
        if (!saveLogin(typedAccount, typedPassword) && !m_toldUnsaved) {
            m_toldUnsaved = true;
            emit noticeDue(QString::fromUtf8(kUnsavedLoginNotice));
        }
        m_account = account;
        m_password = password;
        emit loggedIn(account, password);
    });
}

void AccountService::signUp(const SignUpFields &fields)
{
    HttpRequest request = HttpRequest::get(signUpUrl(m_config, m_code->last(), fields));
    request.limit = m_responseLimit;
    m_http->send(request, this, [=](const HttpResult &result) {
        emit requestEnded(result);
        const AccountReply reply = judgeSignUpReply(result.body, result.status);
        if (reply.kind == AccountReply::Succeeded)
            emit signedUp(fields.account, fields.password);
        else
            emit signUpRefused(reply.text);
    });
}

SavedLogin AccountService::savedLogin() const
{
    return {m_settings->readValue(kLoginSection, kLoginUserKey),
            m_settings->readValue(kLoginSection, kLoginPassKey)};
}

bool AccountService::saveLogin(const QString &typedAccount, const QString &typedPassword)
{
    // Both keys or neither: never an account saved with another's password.
    return m_settings->writeValues(kLoginSection,
                                   {{kLoginUserKey, typedAccount}, {kLoginPassKey, typedPassword}});
}

} // namespace marovi
