// The process-wide values that the parts of the program share. The
// application title never changes and is the constant kApplicationTitle.
#pragma once

#include <QString>
#include <QtGlobal>

class kestroMsgTips;

namespace marovi {

struct AppState {
    QString productTitle;
    QString versionText;
    QString buildDate;
    QString serviceBaseUrl;
    QString distributorCode;
    QString serviceScriptUrl;
    QString machineIdentifier;
    QString machineHash;
    QString settingsPath;
    QString shopUrl;
    QString platformListText;
    QString platformLookupText;
    QString networkClock;     // date-time text, UTC+8
    QString refreshDeadline;  // date-time text
    qint16 refreshPeriod = 0; // seconds
    QString accountName;
    QString accountPassword;
    kestroMsgTips *curKestroMsgTips = nullptr;
};

// The one instance, alive for the whole process.
AppState &appState();

// Puts every value back to its value at process start (for tests).
void resetAppState();

} // namespace marovi
