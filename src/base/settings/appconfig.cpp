#include "settings/appconfig.h"

#include "constants.h"
#include "settings/machineid.h"

namespace marovi {

QString AppConfig::settingsPath() const
{
    return settings.file;
}

QString AppConfig::serviceScriptUrl() const
{
    return serviceBaseUrl + QStringLiteral("/spcenter/caieventhandle.php");
}

AppConfig AppConfig::load(const QString &appFolder)
{
    return load(appFolder, SettingsLocation::detect(appFolder));
}

AppConfig AppConfig::load(const QString &appFolder, const SettingsLocation &settings)
{
    AppConfig config;
    config.productTitle = QString::fromUtf8(kProductTitle);
    config.versionText = QString::fromUtf8(kVersionText);
    config.buildDate = QString::fromUtf8(kBuildDate);
    config.serviceBaseUrl = QString::fromUtf8(kServiceBaseUrl);
    config.timeSourceUrl = QString::fromUtf8(kTimeSourceUrl);
    config.appFolder = appFolder;
    config.settings = settings;
    config.machineIdentifier = marovi::machineIdentifier();
    config.machineHash = md5Hex(config.machineIdentifier);
    return config;
}

} // namespace marovi
