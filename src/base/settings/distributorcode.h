// The distributor code (section "daili", key "code"), read afresh each time
// the service information is asked for, so that a code written or removed
// while the program runs takes effect at the next asking.
#pragma once

#include "settings/settingslocation.h"

#include <QString>

namespace marovi {

class DistributorCode
{
public:
    // Reads the code once, so that last() has a value from the start.
    explicit DistributorCode(const SettingsLocation &settings);

    // The code in the settings now, or the built-in default when they have
    // none (or an empty one); remembered as last().
    QString read();
    // The code read last.
    QString last() const { return m_last; }

private:
    SettingsLocation m_settings;
    QString m_last;
};

} // namespace marovi
