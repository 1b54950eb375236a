/*
 * Derives this computer's identity from its network adapters. networkAdapters turns the system's
 * interfaces into NetworkAdapter records, machineIdentifierOf walks them in order and stops at the
 * first usable one whose address sixByteAddress accepts, and MachineIdentity pairs that text with
 * its md5Hex digest.
 */
#include "settings/machineid.h"

#include "text/codepage.h"

#include <QCryptographicHash>
#include <QNetworkInterface>
#include <QStringList>

namespace marovi {

namespace {

// The address in its one text form, or the empty text when it is not a
// six-byte hardware address or is all zeros (no real address).
QString sixByteAddress(const QString &address)
{
    const QStringList pairs = address.trimmed().split(QLatin1Char(':'));
    if (pairs.size() != 6)
        return {};
    bool allZero = true;
    for (const QString &pair : pairs) {
        bool ok = false;
        const uint value = pair.toUInt(&ok, 16);
        // The length check rejects pairs that parse but are not two digits, such as "A" or "01A".
        if (!ok || pair.size() != 2)
            return {};
        allZero = allZero && value == 0;
    }
    // For example, "00:00:00:00:00:00" passes every pair check but yields the empty text here.
    if (allZero)
        return {};
    // Rejoining the trimmed pairs and upper-casing turns " 00:1a:2b:3c:4d:5e" into
    // "00:1A:2B:3C:4D:5E".
    return pairs.join(QLatin1Char(':')).toUpper();
}

// The system's adapters, in the system's order.
QList<NetworkAdapter> networkAdapters()
{
    QList<NetworkAdapter> adapters;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &entry : interfaces) {
        NetworkAdapter adapter;
        adapter.hardwareAddress = entry.hardwareAddress();
        // Either the loopback flag or the loopback type marks it, so an interface that reports
        // only one still counts.
        adapter.loopback = entry.flags().testFlag(QNetworkInterface::IsLoopBack) ||
                           entry.type() == QNetworkInterface::Loopback;
        adapter.ipAddressCount = int(entry.addressEntries().size());
        adapters.append(adapter);
    }
    return adapters;
}

} // namespace

QString machineIdentifierOf(const QList<NetworkAdapter> &adapters)
{
    for (const NetworkAdapter &adapter : adapters) {
        // Adapters with no IP address are passed over even when their hardware address is valid.
        if (adapter.loopback || adapter.ipAddressCount <= 0)
            continue;
        const QString address = sixByteAddress(adapter.hardwareAddress);
        if (!address.isEmpty())
            return address;
    }
    return {};
}

QString machineIdentifier()
{
    return machineIdentifierOf(networkAdapters());
}

QString md5Hex(const QString &text)
{
    const QByteArray digest = QCryptographicHash::hash(toAnsi(text), QCryptographicHash::Md5);
    // Sixteen digest bytes give 32 hexadecimal digits, upper-cased to match the identifier's
    // style.
    return QString::fromLatin1(digest.toHex().toUpper());
}

MachineIdentity MachineIdentity::of(const QString &identifier)
{
    return {identifier, md5Hex(identifier)};
}

MachineIdentity MachineIdentity::detect()
{
    return of(machineIdentifier());
}

} // namespace marovi
