/*
 * Reads the distributor code from the settings, falls back to the built-in default when it is
 * empty, and keeps it for last().
 */
#include "settings/distributorcode.h"

#include "constants.h"

namespace marovi {

DistributorCode::DistributorCode(const SettingsLocation &settings) : m_settings(settings)
{
    read();
}

QString DistributorCode::read()
{
    const QString code = m_settings.readValue(QStringLiteral("daili"), QStringLiteral("code"));
    m_last = code.isEmpty() ? QString::fromUtf8(kDefaultDistributorCode) : code;
    return m_last;
}

} // namespace marovi
