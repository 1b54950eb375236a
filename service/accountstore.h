// The accounts of the vendor service, kept in one JSON file that is loaded at
// start and rewritten as a whole (temporary file, then rename) after every
// sign-up, so a crash never leaves a half-written file behind.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QString>

#include <map>
#include <mutex>

namespace vendor {

// What a sign-up hands over; everything except the password is kept as given.
struct NewAccount {
    QString account;
    QString password;
    QString email;
    QString platform;
    QString platformAccount;
    QString distributorCode;
    QString mac;
    QString machineHash;
};

// The demo account: there from the start, without a sign-up, so that a
// first run of the client can log in and show the plan page with its
// numbers. Never written to the file; its name cannot be signed up.
inline constexpr char kDemoAccount[] = "demo";
inline constexpr char kDemoPassword[] = "demo";

class AccountStore
{
public:
    // The file is accounts.json in folder.
    explicit AccountStore(const QString &folder);

    QString filePath() const { return m_path; }

    // Reads the file. A missing file is a store of the demo account alone; a file that cannot be
    // read or understood is an error, so that it is never overwritten.
    bool load(QString *error);

    enum class AddResult { Added, Taken, NotSaved };
    // Safe to call from several request threads at once.
    AddResult add(const NewAccount &account);

    // True when the account exists and the password is its password.
    bool check(const QString &account, const QString &password) const;

    // Runs action while no sign-up is being written, e.g. to end the process
    // without leaving a sign-up half done.
    template <typename Action>
    void whenIdle(Action action) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        action();
    }

private:
    struct Secret {
        QByteArray salt;
        QByteArray digest;
    };

    bool save(const QJsonArray &records) const;

    QString m_path;
    mutable std::mutex m_mutex;
    QJsonArray m_records;                // in sign-up order, as written to the file
    std::map<QString, Secret> m_secrets; // by account name
};

} // namespace vendor
