/*
 * Shared helpers for the account panels and service: trimming spaces, copying settings values into
 * controls, splitting the service's platform list text into names and values, and building and
 * judging the login and sign-up requests. Both URL builders join a fixed template and then fill
 * its markers through fillTemplate, in the order of the list given. Both reply judges use
 * holdsOkWord and serviceMessage to turn the reply text and HTTP status into an AccountReply.
 * platformNames and platformValueAt must see the same items in the same order, so both skip empty
 * items.
 */
#include "account/accounttools.h"

#include "settings/appconfig.h"

#include <QComboBox>
#include <QMetaProperty>
#include <QObject>
#include <QStringList>

#include <initializer_list>
#include <utility>

namespace marovi {

namespace {

const QLatin1Char kSpace(' ');
const QLatin1Char kBar('|');
const QLatin1Char kComma(',');

// Fills a URL template: every marker in turn, each over the whole text that
// the markers before it left.
QString fillTemplate(QString text, std::initializer_list<std::pair<const char *, QString>> values)
{
    // Order matters: a later marker is also searched inside values already put in, so an account
    // holding "{PASSWORD}" would itself be replaced by the password.
    for (const auto &[marker, value] : values)
        text.replace(QLatin1String(marker), value);
    return text;
}

} // namespace

QString trimSpaces(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == kSpace)
        ++begin;
    // This loop stops at begin, so a text of spaces only leaves begin equal to end, and the result
    // is empty.
    while (end > begin && text.at(end - 1) == kSpace)
        --end;
    return text.mid(begin, end - begin);
}

void setTextFromIni(const SettingsLocation &settings, const QString &section, const QString &key,
                    QObject *target)
{
    const QString value = settings.readValue(section, key);
    // A null target is skipped here, before the meta-object is used.
    if (value.isEmpty() || !target)
        return;
    const QMetaObject *meta = target->metaObject();
    // Finding the property by name lets any QObject with a "text" property take the value, such as
    // a line edit or a label, with no cast; an absent property gives -1.
    const int index = meta->indexOfProperty("text");
    if (index < 0)
        return;
    meta->property(index).write(target, value);
}

void fillList(QComboBox *list, const QString &entries, int index)
{
    if (!list)
        return;
    // Clearing first means no old item survives. split keeps empty fields, so "a||b" gives three
    // items, the middle one empty.
    list->clear();
    if (!entries.isEmpty())
        list->addItems(entries.split(kBar));
    // -1 is let through, which leaves no item selected. An index past the end keeps whatever
    // selection adding the items left.
    if (index >= -1 && index < list->count())
        list->setCurrentIndex(index);
}

QString platformNames(const QString &platformList)
{
    QString names;
    const QStringList items = platformList.split(kComma);
    for (const QString &item : items) {
        // Skipped here because platformValueAt drops empty items too. For "A|1,,B|2" the names are
        // "A|B", and index 1 maps to value "2".
        if (item.isEmpty())
            continue;
        // The text before the first "|"; an item with no "|" counts whole.
        names += item.section(kBar, 0, 0) + kBar;
    }
    // Drops the trailing "|"; when no item was kept, there is nothing to drop.
    names.chop(1);
    names.remove(kSpace);
    return names;
}

QString platformValueAt(const QString &platformList, int index)
{
    const QStringList items = platformList.split(kComma, Qt::SkipEmptyParts);
    if (index < 0 || index >= items.size())
        return {};
    // The field between the first and the second "|": "A|1|x" gives "1", and "A" gives the empty
    // text.
    return items[index].section(kBar, 1, 1);
}

QString loginUrl(const AppConfig &config, const QString &distributorCode, const QString &account,
                 const QString &password)
{
    const QString text =
        config.serviceBaseUrl +
        QStringLiteral("spcenter/taviksso.php?a=login_2016&u={ACCOUNT}&p={PASSWORD}&hash={CON}"
                       "&code=") +
        distributorCode + QStringLiteral("&ver=") + config.versionText + QStringLiteral("|(") +
        config.buildDate + QStringLiteral(")") + QStringLiteral("|");
    // The code, version and build date are joined before filling, so they pass through the marker
    // search as well.
    return fillTemplate(
        text, {{"{ACCOUNT}", account}, {"{PASSWORD}", password}, {"{CON}", config.machineHash}});
}

QString signUpUrl(const AppConfig &config, const QString &distributorCode,
                  const SignUpFields &fields)
{
    const QString text =
        config.serviceBaseUrl +
        QStringLiteral("spcenter/taviksso.php?a=reg&u={ACCOUNT}&p={PASSWORD}&pt={REGPTVAL}"
                       "&s={SSCATTACH}&code=") +
        distributorCode + QStringLiteral("&mac={MAC}&hash={HASH}&e={EMAIL}");
    // Markers are filled in this list's order, not in the order they stand in the template:
    // "{MAC}" stands before "{HASH}" but is filled last.
    return fillTemplate(text, {{"{ACCOUNT}", fields.account},
                               {"{PASSWORD}", fields.password},
                               {"{REGPTVAL}", fields.platformValue},
                               {"{SSCATTACH}", fields.platformAccount},
                               {"{HASH}", config.machineHash},
                               {"{EMAIL}", fields.email},
                               {"{MAC}", config.machineIdentifier}});
}

QString planPageUrl(const QString &planUrl, const QString &account, const QString &password)
{
    const auto inQuery = [](const QString &value) {
        return QString(value)
            .replace(QLatin1Char('#'), QStringLiteral("%23"))
            .replace(QLatin1Char('?'), QStringLiteral("%3F"));
    };
    const QString page =
        fillTemplate(planUrl, {{"{ACC}", inQuery(account)}, {"{PASS}", inQuery(password)}});
    // A file, browser-internal, data or script address would show a local
    // file, the browser's own pages, or run in the page's place.
    const bool web = page.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                     page.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    // The scheme is checked after the values are put in, on the very address that would be opened.
    return web ? page : QString();
}

QString serviceMessage(const QString &text)
{
    return QString(text).replace(QStringLiteral("[br]"), QStringLiteral("\r\n"));
}

bool holdsOkWord(const QString &text)
{
    const auto isAsciiLetter = [&text](qsizetype at) {
        // Positions before the start or past the end count as non-letters, so "ok" at either end
        // of the text is bounded.
        if (at < 0 || at >= text.size())
            return false;
        const char16_t c = text.at(at).unicode();
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    };
    const QLatin1String ok("ok");
    // Each search restarts one place after the last hit. For "token ok" the hit at 1 follows "t"
    // and is passed over; the hit at 6 has a space before it and the end after it, so the result
    // is true.
    for (qsizetype at = text.indexOf(ok); at >= 0; at = text.indexOf(ok, at + 1)) {
        if (!isAsciiLetter(at - 1) && !isAsciiLetter(at + 2))
            return true;
    }
    return false;
}

AccountReply judgeLoginReply(const QString &reply, int status)
{
    const QString text = trimSpaces(reply);
    // The login reply is trimmed first, so " null " fails here, while the sign-up check below
    // compares the untrimmed reply and would treat it as a message.
    if (text.isEmpty() || text == QStringLiteral("null"))
        return {AccountReply::Failed, QString::fromUtf8(kLoginFailed)};
    // A refusal may hold "ok" inside a word ("token expired|..."), and an
    // error page anything at all.
    if (status == 200 && holdsOkWord(text) && text.contains(kBar))
        return {AccountReply::Succeeded, {}};
    // This branch also takes a reply that holds "ok" but came with a status other than 200.
    return {AccountReply::Message, serviceMessage(text)};
}

AccountReply judgeSignUpReply(const QString &reply, int status)
{
    if (reply.isEmpty() || reply == QStringLiteral("null"))
        return {AccountReply::Failed, QString::fromUtf8(kSignUpFailed)};
    if (status == 200 && holdsOkWord(reply))
        return {AccountReply::Succeeded, {}};
    return {AccountReply::Message, serviceMessage(reply)};
}

} // namespace marovi
