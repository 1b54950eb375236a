// Helpers of the account panels and the account service: filling controls
// from the settings file and from the service's platform list, and building
// and judging the login and sign-up requests.
#pragma once

#include <QString>

class QComboBox;
class QObject;

namespace marovi {

struct AppConfig;
struct SettingsLocation;

// Removes the space character (U+0020) at both ends; tabs, line breaks and
// inner spaces stay.
QString trimSpaces(const QString &text);

// Sets the "text" property of target to the value of key in section of the
// settings. An empty or missing value leaves the target unchanged, and so
// does a target without a text property.
void setTextFromIni(const SettingsLocation &settings, const QString &section, const QString &key,
                    QObject *target);

// Replaces the items of list by the "|"-separated entries (an empty text
// gives no item) and selects the item at index when there is one.
void fillList(QComboBox *list, const QString &entries, int index);

// The names of a platform list text ("name|value,name|value"): the first
// field of every non-empty item, joined by "|", with every space removed.
QString platformNames(const QString &platformList);

// The value (second field) of the item at index among the non-empty items
// of the platform list text, which is the item that platformNames() lists
// at that index; the empty text when there is none or it has no value.
QString platformValueAt(const QString &platformList, int index);

// The login request: the service base URL, the script path with the
// distributor code, version text and build date, and the account, password
// and machine hash put in place of their markers in that order, each over
// the whole text so far, values unchanged.
QString loginUrl(const AppConfig &config, const QString &distributorCode, const QString &account,
                 const QString &password);

// The plan page address for an account: the plan URL with every "{ACC}"
// replaced by the account and then every "{PASS}" by the password. A "#" in
// the values is written "%23": the browser would otherwise take it as the
// start of a fragment and cut the rest of the query off, while the service
// reads "%23" back as "#", as it does in the login request. A "?" is written
// "%3F", as the login request sends it. Only a web address is opened: an
// address that does not begin with "http://" or "https://" (any case) gives
// the empty text, as an empty plan URL does.
QString planPageUrl(const QString &planUrl, const QString &account, const QString &password);

// The values of a sign-up, trimmed, and the platform's value.
struct SignUpFields {
    QString account;
    QString password;
    QString platformValue;
    QString platformAccount;
    QString email;
};

// The sign-up request: like the login request, with the seven markers
// replaced in the order account, password, platform value, platform account,
// machine hash, e-mail, machine identifier.
QString signUpUrl(const AppConfig &config, const QString &distributorCode,
                  const SignUpFields &fields);

// What a reply of the service means for the user.
struct AccountReply {
    enum Kind { Failed, Succeeded, Message };
    Kind kind = Failed;
    // What to show for Failed and Message; "[br]" already turned into CR LF.
    QString text;
};

inline constexpr char kLoginFailed[] = "登录失败，可能是网络问题，请稍候重试即可。";
inline constexpr char kSignUpFailed[] = "注册失败，可能是网络问题，请重试！";

// Login reply, trimmed of spaces, with its HTTP status: "null" or empty
// fails; "ok" as a word of its own (see holdsOkWord) together with "|"
// succeeds when the status is 200; anything else is the service's message.
AccountReply judgeLoginReply(const QString &reply, int status);
// Sign-up reply, as it came, with its HTTP status: "null" or empty fails;
// "ok" as a word of its own succeeds when the status is 200; anything else
// is the service's message.
AccountReply judgeSignUpReply(const QString &reply, int status);

// True when the text holds "ok" neither preceded nor followed by an ASCII
// letter: "ok|1", "1|ok" and "登录ok|1" do, "token" and "broken" do not.
bool holdsOkWord(const QString &text);

// "[br]" of a service text as CR LF.
QString serviceMessage(const QString &text);

} // namespace marovi
