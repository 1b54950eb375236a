// The program's configuration: fixed values, the service and time source
// addresses, the settings file and the computer's identity. Built once at
// start-up and handed, read-only, to every part that needs it.
#pragma once

#include "settings/settingslocation.h"

#include <QString>

namespace marovi {

struct AppConfig {
    QString productTitle;
    QString versionText;
    QString buildDate;
    // Root URL of the vendor service, ending in "/".
    QString serviceBaseUrl;
    // Web server whose Date header sets the network clock.
    QString timeSourceUrl;
    // Folder that holds cfg/.
    QString appFolder;
    // The settings file written, and the one read for keys it lacks.
    SettingsLocation settings;
    QString machineIdentifier;
    // MD5 of the machine identifier, 32 upper-case hexadecimal digits.
    QString machineHash;

    // The settings file written: settings.file.
    QString settingsPath() const;
    // The service information script. The base URL ends in "/", so the path
    // begins with two slashes: the service's front end routes that path, and
    // a single slash may not reach the script.
    QString serviceScriptUrl() const;

    // The built-in values and addresses and this computer's identity.
    // Without settings, SettingsLocation::detect chooses them for appFolder.
    static AppConfig load(const QString &appFolder);
    static AppConfig load(const QString &appFolder, const SettingsLocation &settings);
};

} // namespace marovi
