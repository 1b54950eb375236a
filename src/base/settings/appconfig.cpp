#include "settings/appconfig.h"

#include "constants.h"
#include "settings/ini.h"
#include "settings/machineid.h"

namespace marovi {

QString AppConfig::settingsPath() const
{
    return appFolder + QStringLiteral("/cfg/cfg.ini");
}

QString AppConfig::serviceScriptUrl() const
{
    return serviceBaseUrl + QStringLiteral("/spcenter/caieventhandle.php");
}

AppConfig AppConfig::load(const QString &appFolder)
{
    AppConfig config;
    config.productTitle = QString::fromUtf8(kProductTitle);
    config.versionText = QString::fromUtf8(kVersionText);
    config.buildDate = QString::fromUtf8(kBuildDate);
    config.serviceBaseUrl = QString::fromUtf8(kServiceBaseUrl);
    config.timeSourceUrl = QString::fromUtf8(kTimeSourceUrl);
    config.appFolder = appFolder;
    config.machineIdentifier = marovi::machineIdentifier();
    config.machineHash = md5Hex(config.machineIdentifier);
    const QString code =
        ini::readValue(QStringLiteral("daili"), QStringLiteral("code"), config.settingsPath());
    config.distributorCode = code.isEmpty() ? QString::fromUtf8(kDefaultDistributorCode) : code;
    return config;
}

} // namespace marovi
