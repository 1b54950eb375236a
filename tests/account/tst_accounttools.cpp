// The request texts and reply rules of the account panels, and the small
// helpers behind them.
#include "account/accounttools.h"
#include "settings/appconfig.h"

#include "support/testmain.h"

#include <QComboBox>

using namespace marovi;

namespace {

// The distributor code given to both URL builders. It appears as the code parameter in every
// expected query.
const QString kCode = QStringLiteral("yydkw_ugrixrsw");

// Fixes every field the URLs draw on, so the expected strings are exact. For example, ver becomes
// "v1.6|(20170508)|" from versionText and buildDate.
AppConfig serviceConfig()
{
    AppConfig config;
    config.serviceBaseUrl = QStringLiteral("http://h/");
    config.versionText = QStringLiteral("v1.6");
    config.buildDate = QStringLiteral("20170508");
    config.machineHash = QStringLiteral("E10ADC3949BA59ABBE56E057F20F883E");
    config.machineIdentifier = QStringLiteral("00:1A:2B:3C:4D:5E");
    return config;
}

// The item texts in list order, for comparing with the expected list.
QStringList items(const QComboBox &list)
{
    QStringList texts;
    for (int i = 0; i < list.count(); ++i)
        texts << list.itemText(i);
    return texts;
}

} // namespace

class AccountToolsTest : public QObject
{
    Q_OBJECT

private slots:
    // Only the ASCII space is cut, and only at the ends. Tabs, CR LF and U+3000 survive, and a
    // text of spaces alone becomes empty.
    void trimSpaces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("padded") << "  abc  "
                                << "abc";
        QTest::newRow("inner spaces stay") << " a b "
                                           << "a b";
        QTest::newRow("only spaces") << "   "
                                     << "";
        QTest::newRow("tab and line break stay") << "\tabc\r\n "
                                                 << "\tabc\r\n";
        QTest::newRow("ideographic space stays")
            << QStringLiteral("\u3000abc ") << QStringLiteral("\u3000abc");
    }

    void trimSpaces()
    {
        QFETCH(QString, text);
        QFETCH(QString, trimmed);
        QCOMPARE(marovi::trimSpaces(text), trimmed);
    }

    // Markers are filled one after another in the growing text: account, then password, then hash.
    // A marker inside an earlier value is therefore filled by a later step, so "a{PASSWORD}b"
    // becomes "apwb". A marker for an earlier step stays, so "{ACCOUNT}" as the password stays as
    // written.
    void loginUrl_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("query");

        const QString tail = QStringLiteral("&code=yydkw_ugrixrsw&ver=v1.6|(20170508)|");
        QTest::newRow("plain") << "abc"
                               << "pw"
                               << "u=abc&p=pw&hash=E10ADC3949BA59ABBE56E057F20F883E" + tail;
        QTest::newRow("account holding the password marker")
            << "a{PASSWORD}b"
            << "pw"
            << "u=apwb&p=pw&hash=E10ADC3949BA59ABBE56E057F20F883E" + tail;
        QTest::newRow("password holding the account marker stays")
            << "abc"
            << "{ACCOUNT}"
            << "u=abc&p={ACCOUNT}&hash=E10ADC3949BA59ABBE56E057F20F883E" + tail;
        QTest::newRow("password holding the hash marker")
            << "abc"
            << "x{CON}"
            << "u=abc&p=xE10ADC3949BA59ABBE56E057F20F883E&hash=E10ADC3949BA59ABBE56E057F20F883E" +
                   tail;
        // Nothing is escaped here: the space, "#", "&" and "%" in the password go out as typed.
        QTest::newRow("markers are case-sensitive")
            << "{account}"
            << "p w#&%"
            << "u={account}&p=p w#&%&hash=E10ADC3949BA59ABBE56E057F20F883E" + tail;
    }

    void loginUrl()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, query);
        // The expected prefix is the service address followed by
        // spcenter/taviksso.php?a=login_2016&.
        QCOMPARE(marovi::loginUrl(serviceConfig(), kCode, account, password),
                 "http://h/spcenter/taviksso.php?a=login_2016&" + query);
    }

    // The account is filled first, so every later marker in it is filled too. In the e-mail,
    // "{HASH}" stays because the hash was filled before it, while "{MAC}" becomes the identifier
    // because that marker is filled after the e-mail.
    void signUpUrl_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("query");

        const QString mac = QStringLiteral("00:1A:2B:3C:4D:5E");
        const QString hash = QStringLiteral("E10ADC3949BA59ABBE56E057F20F883E");
        QTest::newRow("plain") << "abc"
                               << "a@b.cn"
                               << "u=abc&p=pw&pt=xpj&s=player&code=yydkw_ugrixrsw&mac=" + mac +
                                      "&hash=" + hash + "&e=a@b.cn";
        QTest::newRow("account holding later markers")
            << "{PASSWORD}{REGPTVAL}{SSCATTACH}{HASH}{EMAIL}{MAC}"
            << "@"
            << "u=pwxpjplayer" + hash + "@" + mac + "&p=pw&pt=xpj&s=player&code=yydkw_ugrixrsw" +
                   "&mac=" + mac + "&hash=" + hash + "&e=@";
        // The hash is put in before the e-mail, the identifier after it.
        QTest::newRow("e-mail holding the hash and identifier markers")
            << "abc"
            << "{HASH}{MAC}"
            << "u=abc&p=pw&pt=xpj&s=player&code=yydkw_ugrixrsw&mac=" + mac + "&hash=" + hash +
                   "&e={HASH}" + mac;
    }

    void signUpUrl()
    {
        QFETCH(QString, account);
        QFETCH(QString, email);
        QFETCH(QString, query);
        SignUpFields fields;
        fields.account = account;
        fields.password = QStringLiteral("pw");
        fields.platformValue = QStringLiteral("xpj");
        fields.platformAccount = QStringLiteral("player");
        fields.email = email;
        QCOMPARE(marovi::signUpUrl(serviceConfig(), kCode, fields),
                 "http://h/spcenter/taviksso.php?a=reg&" + query);
    }

    // {ACC} is filled before {PASS}. In the filled values "#" and "?" become %23 and %3F, while a
    // space, "&" and an existing "%41" are kept.
    void planPageUrl_data()
    {
        QTest::addColumn<QString>("planUrl");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("page");
        QTest::newRow("every marker") << "http://h/{ACC}/plan?u={ACC}&p={PASS}"
                                      << "abc"
                                      << "pw"
                                      << "http://h/abc/plan?u=abc&p=pw";
        QTest::newRow("account replaced before password") << "http://h/plan?u={ACC}"
                                                          << "a{PASS}"
                                                          << "pw"
                                                          << "http://h/plan?u=apw";
        QTest::newRow("no markers") << "http://h/plan?x=1"
                                    << "abc"
                                    << "pw"
                                    << "http://h/plan?x=1";
        // "#" would end the query in the browser, and some servers refuse a
        // second "?"; the rest stays as typed.
        QTest::newRow("hash and question marks kept in the query")
            << "http://h/plan?u={ACC}&p={PASS}&c=1"
            << "a#b?"
            << "p w#&%41?"
            << "http://h/plan?u=a%23b%3F&p=p w%23&%41%3F&c=1";
        // Only web addresses are opened; anything else is as an empty one.
        QTest::newRow("https in capitals") << "HTTPS://h/plan?u={ACC}"
                                           << "abc"
                                           << "pw"
                                           << "HTTPS://h/plan?u=abc";
        QTest::newRow("empty") << ""
                               << "abc"
                               << "pw"
                               << "";
        // Each of these addresses gives an empty page. Each row is named by its own address.
        for (const char *other :
             {"file:///etc/passwd", "chrome://crash", "data:text/html,<b>x</b>",
              "javascript:alert(1)", "JavaScript:alert(1)", "ftp://h/plan", " http://h/plan",
              "view-source:http://h/plan", "//h/plan", "http:/h/plan"})
            QTest::newRow(other) << other << "abc"
                                 << "pw"
                                 << "";
        // The template does not start with a web address, so an account that would turn it into a
        // script address still gives an empty result.
        QTest::newRow("an account that makes the address") << "{ACC}/plan"
                                                           << "javascript:alert(1)//"
                                                           << "pw"
                                                           << "";
    }

    void planPageUrl()
    {
        QFETCH(QString, planUrl);
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, page);
        QCOMPARE(marovi::planPageUrl(planUrl, account, password), page);
    }

    // A login succeeds only under status 200 when the trimmed reply holds "ok" with no ASCII
    // letter beside it and a "|" somewhere. A sign-up needs only that word. An empty reply or
    // "null" fails with the fixed text. Login trims before judging, but sign-up does not, so "
    // null " and "   " fail a login yet come back as a sign-up message with their padding.
    void replies_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("loginKind");
        QTest::addColumn<QString>("loginText");
        QTest::addColumn<int>("signUpKind");
        QTest::addColumn<QString>("signUpText");

        const int failed = AccountReply::Failed;
        const int ok = AccountReply::Succeeded;
        const int message = AccountReply::Message;
        const QString loginFailed = QString::fromUtf8(kLoginFailed);
        const QString signUpFailed = QString::fromUtf8(kSignUpFailed);
        QTest::newRow("ok|1") << "ok|1" << 200 << ok << "" << ok << "";
        QTest::newRow("bar before ok, padded") << " 1|ok " << 200 << ok << "" << ok << "";
        QTest::newRow("ok") << "ok" << 200 << message << "ok" << ok << "";
        QTest::newRow("1|0") << "1|0" << 200 << message << "1|0" << message << "1|0";
        // The "ok" match is case-sensitive, so "OK|1" is only a message.
        QTest::newRow("OK|1 in capitals")
            << "OK|1" << 200 << message << "OK|1" << message << "OK|1";
        QTest::newRow("null") << "null" << 200 << failed << loginFailed << failed << signUpFailed;
        QTest::newRow("null padded")
            << " null " << 200 << failed << loginFailed << message << " null ";
        QTest::newRow("empty") << "" << 200 << failed << loginFailed << failed << signUpFailed;
        QTest::newRow("spaces") << "   " << 200 << failed << loginFailed << message << "   ";
        // "ok" counts only as a word of its own: no ASCII letter before or after it.
        QTest::newRow("broken") << "broken" << 200 << message << "broken" << message << "broken";
        QTest::newRow("two lines")
            << " a[br]b " << 200 << message << "a\r\nb" << message << " a\r\nb ";
        QTest::newRow("ok inside a word, with a bar")
            << "token expired|please log in again" << 200 << message
            << "token expired|please log in again" << message
            << "token expired|please log in again";
        QTest::newRow("token expired|x") << "token expired|x" << 200 << message << "token expired|x"
                                         << message << "token expired|x";
        // A Chinese character before "ok" is not an ASCII letter, so the reply still succeeds.
        // Digits and "_" in the next row are not letters either.
        QTest::newRow("ok after Chinese text")
            << QStringLiteral("登录ok|1") << 200 << ok << "" << ok << "";
        QTest::newRow("ok between digits and marks") << "1ok_|2" << 200 << ok << "" << ok << "";
        // The first "ok", inside "looking", is rejected, but the search goes on and accepts the
        // later one.
        QTest::newRow("ok later in the text, after a word holding it")
            << "looking ok|1" << 200 << ok << "" << ok << "";
        QTest::newRow("ok before a letter")
            << "okay|1" << 200 << message << "okay|1" << message << "okay|1";
        // A reply of another status is never a success; its text is shown.
        QTest::newRow("ok|1 with status 500")
            << "ok|1" << 500 << message << "ok|1" << message << "ok|1";
        QTest::newRow("error page holding ok and a bar")
            << "<html>ok | not found</html>" << 404 << message << "<html>ok | not found</html>"
            << message << "<html>ok | not found</html>";
        // Status 0 with no text counts as no answer for both kinds.
        QTest::newRow("no reply") << "" << 0 << failed << loginFailed << failed << signUpFailed;
    }

    void replies()
    {
        QFETCH(QString, reply);
        QFETCH(int, status);
        QFETCH(int, loginKind);
        QFETCH(QString, loginText);
        QFETCH(int, signUpKind);
        QFETCH(QString, signUpText);

        const AccountReply login = judgeLoginReply(reply, status);
        QCOMPARE(int(login.kind), loginKind);
        QCOMPARE(login.text, loginText);
        const AccountReply signUp = judgeSignUpReply(reply, status);
        QCOMPARE(int(signUp.kind), signUpKind);
        QCOMPARE(signUp.text, signUpText);
    }

    // The entries are split on "|" and replace the list's old items, with empty pieces kept
    // between bars. An empty entries text gives no items at all and selection -1. An index past
    // the end leaves the first item selected.
    void fillList_data()
    {
        QTest::addColumn<QString>("entries");
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("selected");
        QTest::newRow("first selected") << "a|b|c" << 0 << QStringList{"a", "b", "c"} << 0;
        QTest::newRow("second selected") << "a|b|c" << 1 << QStringList{"a", "b", "c"} << 1;
        QTest::newRow("empty pieces kept") << "a||b" << 0 << QStringList{"a", "", "b"} << 0;
        QTest::newRow("no entries") << "" << 0 << QStringList{} << -1;
        QTest::newRow("index past the end ignored") << "a|b" << 5 << QStringList{"a", "b"} << 0;
    }

    void fillList()
    {
        QFETCH(QString, entries);
        QFETCH(int, index);
        QFETCH(QStringList, items);
        QFETCH(int, selected);
        QComboBox list;
        list.addItems({QStringLiteral("old1"), QStringLiteral("old2")});
        marovi::fillList(&list, entries, index);
        QCOMPARE(::items(list), items);
        QCOMPARE(list.currentIndex(), selected);
        // A null list is accepted. The call is there only to show that it returns.
        marovi::fillList(nullptr, entries, index);
    }
};

MAROVI_TEST_MAIN(AccountToolsTest)
#include "tst_accounttools.moc"
