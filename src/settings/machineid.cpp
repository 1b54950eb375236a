#include "settings/machineid.h"

namespace marovi {

QString get_machine_identifier()
{
    return {};
}

namespace Md5_Calc {
QString md5_hex(const QString &)
{
    return {};
}
} // namespace Md5_Calc

} // namespace marovi
