/*
 * Chooses where the settings file lives and reads keys through it. choose turns the writable test
 * into a location, detect supplies the real test and the user's folder, and readValue tries the
 * file first, then the fallback.
 */
#include "settings/settingslocation.h"

#include "constants.h"
#include "desktop/xdgfiles.h"
#include "settings/ini.h"
#include "settings/settingsstore.h"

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

// The file a distributor's keys are read from for an installed copy.
QString distributorSettingsFile(const QString &appFolder)
{
    // cleanPath drops a trailing slash and "." or ".." parts, so other spellings of the packaged
    // folder still match.
    if (QDir::cleanPath(appFolder) == QLatin1String(kPackagedAppFolder))
        return QString::fromLatin1(kPackagedSettingsFile);
    return appSettingsFile(appFolder);
}

} // namespace

QString SettingsLocation::readValue(const QString &section, const QString &key) const
{
    const QString value = ini::readValue(section, key, file);
    // An empty value, whether the key is missing or set to nothing, falls through to the fallback.
    if (!value.isEmpty() || fallback.isEmpty())
        return value;
    return ini::readValue(section, key, fallback);
}

SettingsLocation SettingsLocation::choose(const QString &appFolder, bool appFolderWritable,
                                          const QString &userFolder)
{
    if (appFolderWritable)
        return {appSettingsFile(appFolder), {}};
    // For example, userFolder "/home/u/.config/marovi" gives "/home/u/.config/marovi/cfg.ini",
    // with the distributor's file as fallback.
    return {userFolder + QLatin1Char('/') + kFileName, distributorSettingsFile(appFolder)};
}

SettingsLocation SettingsLocation::detect(const QString &appFolder)
{
    return choose(appFolder, canWriteSettings(appFolder),
                  userSettingsFolder(QProcessEnvironment::systemEnvironment()));
}

bool canWriteSettings(const QString &appFolder)
{
    return ini::canWrite(appSettingsFile(appFolder));
}

QString userSettingsFolder(const QProcessEnvironment &environment)
{
    return xdgConfigHome(environment) + QStringLiteral("/marovi");
}

} // namespace marovi
