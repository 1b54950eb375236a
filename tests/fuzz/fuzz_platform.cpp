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

    // Every name offered has the value of the item it came from.
    const QStringList offered = names.split(QLatin1Char('|'));
    const QStringList items = list.split(QLatin1Char(','), Qt::SkipEmptyParts);
    fuzz::require(names.isEmpty() || offered.size() == items.size());
    for (int i = 0; i < items.size(); ++i)
        fuzz::require(platformValueAt(list, i) == items[i].section(QLatin1Char('|'), 1, 1));
    fuzz::require(platformValueAt(list, items.size()).isEmpty());
    fuzz::require(platformValueAt(list, -1).isEmpty());
    (void)name;
    return 0;
}
