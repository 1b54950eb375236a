// The program's configuration: fixed values, the service and time source
// addresses, where the settings file lives and the computer's identity.
// Built once at start-up and handed, read-only, to every part that needs it.
// It reads no network adapter and writes no file: the identity is detected
// by MachineIdentity and given to load, and whoever saves settings holds a
// SettingsStore of its own.
#pragma once

#include "settings/machineid.h"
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
    // The settings file written, and the one read for keys it lacks.
    SettingsLocation settings;
    // The computer's identity as load was given it.
    QString machineIdentifier;
    // MD5 of the machine identifier, 32 upper-case hexadecimal digits.
    QString machineHash;

    // The settings file written: settings.file.
    QString settingsPath() const;
    // The service information script. The base URL ends in "/", so the path
    // begins with two slashes: the service's front end routes that path, and
    // a single slash may not reach the script.
    QString serviceScriptUrl() const;

    // The built-in values and addresses, with machine as the computer's
    // identity (none when not given: parts that send no identity, such as
    // the service information and the clock, are tested so). Without
    // settings, SettingsLocation::detect chooses them for appFolder.
    static AppConfig load(const QString &appFolder, const MachineIdentity &machine = {});
    static AppConfig load(const SettingsLocation &settings, const MachineIdentity &machine = {});
};

} // namespace marovi
