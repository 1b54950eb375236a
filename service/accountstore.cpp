/*
 * Keeps the service's accounts in two forms: the JSON array last written to accounts.json, and a
 * map from account name to salt and SHA-256 digest that logins are checked against, with one mutex
 * guarding both. load rebuilds both from the file and adds the built-in demo account to the map
 * only, with a salt drawn anew at each load. add hashes the new password, writes the whole
 * extended array through save and changes memory only after the file is committed; check
 * recomputes a digest from the stored salt.
 */
#include "accountstore.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>

namespace vendor {

namespace {

// Passwords are kept as salted SHA-256 digests, never in clear.
QByteArray passwordDigest(const QByteArray &salt, const QString &password)
{
    // The digest covers the salt bytes followed by the UTF-8 password and is always 32 bytes, the
    // size load demands of every stored digest.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(salt);
    hash.addData(password.toUtf8());
    return hash.result();
}

QByteArray newSalt()
{
    // Sixteen bytes, filled as four 32-bit words from the system random source.
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()),
                                          salt.size() / int(sizeof(quint32)));
    return salt;
}

} // namespace

AccountStore::AccountStore(const QString &folder)
    : m_path(QDir(folder).filePath(QStringLiteral("accounts.json")))
{}

bool AccountStore::load(QString *error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records = {};
    m_secrets.clear();
    const QByteArray demoSalt = newSalt();
    // The demo entry goes in first, and emplace keeps an existing key, so an entry named demo in
    // the file never replaces the built-in password.
    m_secrets.emplace(
        QString::fromLatin1(kDemoAccount),
        Secret{demoSalt, passwordDigest(demoSalt, QString::fromLatin1(kDemoPassword))});

    QFile file(m_path);
    // With no file, m_records stays empty, so the first sign-up writes a file holding that one
    // account.
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(m_path, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("%1 is damaged (%2 at byte %3)")
                     .arg(m_path, parseError.errorString())
                     .arg(parseError.offset);
        return false;
    }
    const QJsonValue accounts =
        document.isObject() ? document.object().value(QStringLiteral("accounts")) : QJsonValue();
    if (!accounts.isArray()) {
        *error = QStringLiteral("%1 has no \"accounts\" list").arg(m_path);
        return false;
    }

    const QJsonArray records = accounts.toArray();
    for (qsizetype i = 0; i < records.size(); ++i) {
        // An element that is not an object reads as an empty object, so its empty name reports it
        // as incomplete, counted from 1.
        const QJsonObject record = records.at(i).toObject();
        const QString name = record.value(QStringLiteral("account")).toString();
        const QByteArray salt =
            QByteArray::fromHex(record.value(QStringLiteral("salt")).toString().toLatin1());
        const QByteArray digest =
            QByteArray::fromHex(record.value(QStringLiteral("sha256")).toString().toLatin1());
        if (name.isEmpty() || salt.isEmpty() || digest.size() != 32) {
            *error = QStringLiteral("%1: entry %2 is incomplete").arg(m_path).arg(i + 1);
            // After a bad entry the map holds no account, demo included, so check answers false
            // for every name.
            m_secrets.clear();
            return false;
        }
        m_secrets.emplace(name, Secret{salt, digest}); // a repeated name keeps its first entry
    }
    // Records are kept as read, fields beyond the three checked ones included, so the next save
    // writes them back unchanged.
    m_records = records;
    return true;
}

AccountStore::AddResult AccountStore::add(const NewAccount &account)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Any name in the map is taken: demo and every loaded or added name, compared exactly, case
    // included.
    if (m_secrets.count(account.account) != 0)
        return AddResult::Taken;

    const QByteArray salt = newSalt();
    const QByteArray digest = passwordDigest(salt, account.password);
    QJsonObject record;
    record.insert(QStringLiteral("account"), account.account);
    record.insert(QStringLiteral("salt"), QString::fromLatin1(salt.toHex()));
    record.insert(QStringLiteral("sha256"), QString::fromLatin1(digest.toHex()));
    record.insert(QStringLiteral("email"), account.email);
    record.insert(QStringLiteral("platform"), account.platform);
    record.insert(QStringLiteral("platform_account"), account.platformAccount);
    record.insert(QStringLiteral("code"), account.distributorCode);
    record.insert(QStringLiteral("mac"), account.mac);
    record.insert(QStringLiteral("hash"), account.machineHash);
    record.insert(QStringLiteral("created"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));

    // The new array is built on a copy so that m_records never holds a record the file lacks.
    QJsonArray records = m_records;
    records.append(record);
    if (!save(records))
        return AddResult::NotSaved; // memory stays as the file is
    m_records = records;
    m_secrets.emplace(account.account, Secret{salt, digest});
    return AddResult::Added;
}

bool AccountStore::check(const QString &account, const QString &password) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_secrets.find(account);
    return found != m_secrets.end() &&
           passwordDigest(found->second.salt, password) == found->second.digest;
}

bool AccountStore::save(const QJsonArray &records) const
{
    QJsonObject root;
    root.insert(QStringLiteral("accounts"), records);
    QSaveFile file(m_path); // writes a temporary file and renames it over the old one
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A failed write surfaces through commit, which then discards the temporary file, so only
    // commit's result is checked.
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    return file.commit();
}

} // namespace vendor
