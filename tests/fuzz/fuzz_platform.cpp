// The platform list: any list text gives names without spaces, and any name
// looked up gives the second field of an item whose name contains it.
#include "account/accounttools.h"
#include "fuzzinput.h"

using namespace marovi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = fuzz::pieces(data, size, 2);
    const QString list = QString::fromUtf8(parts[0]);
    const QString name = QString::fromUtf8(parts[1]);

    const QString names = platformNames(list);
    fuzz::require(!names.contains(QLatin1Char(' ')));
    fuzz::require(names.count(QLatin1Char('|')) <=
                  list.count(QLatin1Char('|')) + list.count(QLatin1Char(',')));

    const QString value = platformValueIn(list, name);
    if (!value.isEmpty()) {
        bool found = false;
        for (const QString &item : list.split(QLatin1Char(','))) {
            const QStringList fields = item.split(QLatin1Char('|'));
            if (!item.isEmpty() && fields.size() > 1 && fields[0].contains(name) &&
                fields[1] == value) {
                found = true;
                break;
            }
        }
        fuzz::require(found);
    }
    return 0;
}
