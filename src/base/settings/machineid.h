// The computer's identity as the service knows it: the hardware address of
// its first network adapter with an IP address, and the digest of that text.
#pragma once

#include <QList>
#include <QString>

namespace marovi {

// One network adapter as the system lists it.
struct NetworkAdapter {
    QString hardwareAddress; // as the system gives it; empty when it has none
    bool loopback = false;
    int ipAddressCount = 0;
};

// The identifier that a list of adapters gives: the hardware address of the
// first adapter in the list that is not the loopback, has at least one IP
// address and has a six-byte hardware address other than all zeros, as six
// upper-case hexadecimal pairs joined by colons ("00:1A:2B:3C:4D:5E"). Later
// adapters never replace it. The empty text when no adapter qualifies.
QString machineIdentifierOf(const QList<NetworkAdapter> &adapters);

// The machine identifier of this computer: machineIdentifierOf the system's
// adapters, in the system's order.
QString machineIdentifier();

// MD5 of the text's code page 936 bytes: 32 upper-case hexadecimal digits.
QString md5Hex(const QString &text);

// The computer's identity as a sign-up or a login sends it.
struct MachineIdentity {
    QString identifier;
    // md5Hex(identifier).
    QString hash;

    // The identifier with its digest.
    static MachineIdentity of(const QString &identifier);
    // This computer's: of(machineIdentifier()), from the network adapters.
    static MachineIdentity detect();
};

} // namespace marovi
