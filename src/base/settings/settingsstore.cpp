/*
 * Keeps the chosen location and passes reads and writes on to it.
 */
#include "settings/settingsstore.h"

#include "desktop/xdgfiles.h"
#include "settings/ini.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace marovi {

SettingsStore::SettingsStore(SettingsLocation location) : m_location(std::move(location)) {}

QString SettingsStore::readValue(const QString &section, const QString &key) const
{
    return m_location.readValue(section, key);
}

bool SettingsStore::writeValues(const QString &section,
                                const QList<QPair<QString, QString>> &entries)
{
    // ini writes never create the folder, so the user's folder must exist first; if it cannot be
    // made, nothing is written.
    if (!m_location.isPortable() && !makePrivateFolder(QFileInfo(m_location.file).path()))
        return false;
    return ini::writeValues(section, entries, m_location.file);
}

} // namespace marovi
