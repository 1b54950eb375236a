#include "settings/settingsstore.h"

#include "settings/ini.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace marovi {

namespace {

// Creates folder and every missing folder above it, each readable by its
// owner only; folders that exist are left as they are.
bool makePrivatePath(const QString &folder)
{
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    if (QFileInfo(path).isDir())
        return true;
    const QString parent = QFileInfo(path).path();
    if (parent == path || !makePrivatePath(parent))
        return false;
    return QDir().mkdir(path,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner) ||
           QFileInfo(path).isDir();
}

} // namespace

SettingsStore::SettingsStore(SettingsLocation location) : m_location(std::move(location)) {}

QString SettingsStore::readValue(const QString &section, const QString &key) const
{
    return m_location.readValue(section, key);
}

bool SettingsStore::writeValues(const QString &section,
                                const QList<QPair<QString, QString>> &entries)
{
    if (!m_location.isPortable() && !makePrivatePath(QFileInfo(m_location.file).path()))
        return false;
    return ini::writeValues(section, entries, m_location.file);
}

} // namespace marovi
