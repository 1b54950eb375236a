/*
 * Builds the configuration from compiled-in constants plus the settings location and machine
 * identity the caller supplies.
 */
#include "settings/appconfig.h"

#include "constants.h"

namespace marovi {

QString AppConfig::settingsPath() const
{
    return settings.file;
}

QString AppConfig::serviceScriptUrl() const
{
    // The path is appended as is, so the base's trailing "/" yields the double slash described for
    // serviceScriptUrl.
    return serviceBaseUrl + QStringLiteral("/spcenter/caieventhandle.php");
}

AppConfig AppConfig::load(const QString &appFolder, const MachineIdentity &machine)
{
    // Only picks the settings location, then defers to the other overload.
    return load(SettingsLocation::detect(appFolder), machine);
}

AppConfig AppConfig::load(const SettingsLocation &settings, const MachineIdentity &machine)
{
    AppConfig config;
    config.productTitle = QString::fromUtf8(kProductTitle);
    config.versionText = QString::fromUtf8(kVersionText);
    config.buildDate = QString::fromUtf8(kBuildDate);
    config.serviceBaseUrl = QString::fromUtf8(kServiceBaseUrl);
    config.timeSourceUrl = QString::fromUtf8(kTimeSourceUrl);
    config.settings = settings;
    config.machineIdentifier = machine.identifier;
    config.machineHash = machine.hash;
    return config;
}

} // namespace marovi
