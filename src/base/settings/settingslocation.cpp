#include "settings/settingslocation.h"

#include "constants.h"
#include "settings/ini.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace marovi {

namespace {

const QString kFileName = QStringLiteral("cfg.ini");

QString appSettingsFile(const QString &appFolder)
{
    return appFolder + QStringLiteral("/cfg/") + kFileName;
}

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

QString SettingsLocation::readValue(const QString &section, const QString &key) const
{
    const QString value = ini::readValue(section, key, file);
    if (!value.isEmpty() || fallback.isEmpty())
        return value;
    return ini::readValue(section, key, fallback);
}

bool SettingsLocation::writeValues(const QString &section,
                                   const QList<QPair<QString, QString>> &entries) const
{
    if (!isPortable() && !makePrivatePath(QFileInfo(file).path()))
        return false;
    return ini::writeValues(section, entries, file);
}

SettingsLocation SettingsLocation::choose(const QString &appFolder, bool appFolderWritable,
                                          const QString &userFolder)
{
    if (appFolderWritable)
        return {appSettingsFile(appFolder), {}};
    return {userFolder + QLatin1Char('/') + kFileName, distributorSettingsFile(appFolder)};
}

SettingsLocation SettingsLocation::detect(const QString &appFolder)
{
    return choose(appFolder, canWriteSettings(appFolder),
                  userSettingsFolder(QProcessEnvironment::systemEnvironment()));
}

QString distributorSettingsFile(const QString &appFolder)
{
    if (QDir::cleanPath(appFolder) == QLatin1String(kPackagedAppFolder))
        return QString::fromLatin1(kPackagedSettingsFile);
    return appSettingsFile(appFolder);
}

bool canWriteSettings(const QString &appFolder)
{
    return ini::canWrite(appSettingsFile(appFolder));
}

QString userSettingsFolder(const QProcessEnvironment &environment)
{
    QString base = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (base.isEmpty() || QDir::isRelativePath(base)) {
        QString home = environment.value(QStringLiteral("HOME"));
        if (home.isEmpty())
            home = QDir::homePath();
        base = home + QStringLiteral("/.config");
    }
    return QDir::cleanPath(base + QStringLiteral("/marovi"));
}

} // namespace marovi
