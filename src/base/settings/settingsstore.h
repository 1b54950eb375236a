// The settings file as a part that reads and writes it: the location chosen
// at start-up, read with the fallback for the keys the file lacks, and
// written by the part that saves (the login). The configuration holds only
// the location; a part that writes is given a store.
#pragma once

#include "settings/settingslocation.h"

#include <QList>
#include <QPair>
#include <QString>

namespace marovi {

class SettingsStore
{
public:
    explicit SettingsStore(SettingsLocation location);

    const SettingsLocation &location() const { return m_location; }

    // The value of the key in the file, or in the fallback when the file
    // has none.
    QString readValue(const QString &section, const QString &key) const;
    // ini::writeValues on the file. Outside the portable layout its folder
    // is created first when missing, readable by its owner only.
    bool writeValues(const QString &section, const QList<QPair<QString, QString>> &entries);

private:
    SettingsLocation m_location;
};

} // namespace marovi
