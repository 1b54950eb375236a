/*
 * Checks how the machine identifier is picked from a list of network adapters, what text form it
 * has on the running computer, the upper-case hexadecimal MD5 digest of a text, and how a
 * MachineIdentity of identifier plus digest reaches an AppConfig. The table-driven slots pair a
 * _data method that adds rows with a test method that fetches each row's columns by name. The
 * order of each row's values must therefore match the addColumn calls. The adapter helper builds
 * records, so each row states only what differs from a plain adapter with one IP address.
 */
#include "settings/appconfig.h"
#include "settings/machineid.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTest>

using namespace marovi;

// Registers NetworkAdapter with the meta-type system so that QList<NetworkAdapter> can serve as a
// QTest column type.
Q_DECLARE_METATYPE(marovi::NetworkAdapter)

namespace {

// The defaults give a non-loopback adapter with one IP address, which counts as qualifying when
// its address has six groups.
NetworkAdapter adapter(const char *address, int ipAddresses = 1, bool loopback = false)
{
    NetworkAdapter record;
    record.hardwareAddress = QString::fromLatin1(address);
    record.ipAddressCount = ipAddresses;
    record.loopback = loopback;
    return record;
}

} // namespace

class MachineIdTest : public QObject
{
    Q_OBJECT

private slots:
    void identifierFromAdapters_data()
    {
        QTest::addColumn<QList<NetworkAdapter>>("adapters");
        QTest::addColumn<QString>("identifier");

        const auto first = adapter("00:1A:2B:3C:4D:5E");
        const auto second = adapter("02:42:AC:11:00:02");
        // The expected identifier is the hardware address of the first adapter that passes every
        // filter; here the first already qualifies, so the second is never used.
        QTest::newRow("first of two wins") << QList{first, second} << "00:1A:2B:3C:4D:5E";
        // An ipAddressCount of 0 disqualifies the first adapter, so the second one's address is
        // expected.
        QTest::newRow("adapter without an IP address skipped")
            << QList{adapter("00:1A:2B:3C:4D:5E", 0), second} << "02:42:AC:11:00:02";
        // Both loopback adapters are skipped, the all-zero one and the one with an ordinary
        // address, so the loopback flag alone decides.
        QTest::newRow("loopback skipped") << QList{adapter("00:00:00:00:00:00", 2, true),
                                                   adapter("11:22:33:44:55:66", 1, true), second}
                                          << "02:42:AC:11:00:02";
        QTest::newRow("adapter without hardware address skipped")
            << QList{adapter(""), second} << "02:42:AC:11:00:02";
        // Only six-group addresses count: a four-group one and a twenty-group one are skipped, and
        // so is the non-loopback all-zero six-group address.
        QTest::newRow("tunnel and long addresses skipped")
            << QList{adapter("00:00:00:00"),
                     adapter("80:00:02:08:FE:80:00:00:00:00:00:00:00:02:C9:03:00:0A:0B:0C"),
                     adapter("00:00:00:00:00:00"), second}
            << "02:42:AC:11:00:02";
        // The identifier is put in upper case, the form the pattern below requires on the real
        // computer.
        QTest::newRow("lower case written in upper case")
            << QList{adapter("0a:1b:2c:3d:4e:5f")} << "0A:1B:2C:3D:4E:5F";
        // An empty string is expected both when every adapter fails and when the list is empty.
        QTest::newRow("none qualifies") << QList{adapter("00:1A:2B:3C:4D:5E", 0)} << "";
        QTest::newRow("no adapters") << QList<NetworkAdapter>{} << "";
    }

    void identifierFromAdapters()
    {
        QFETCH(QList<NetworkAdapter>, adapters);
        QFETCH(QString, identifier);
        QCOMPARE(machineIdentifierOf(adapters), identifier);
    }

    void identifierOfThisComputerHasItsTextForm()
    {
        // Runs against the real adapters, so it accepts either an empty result or exactly six
        // upper-case hex pairs joined by colons, and prints the identifier on failure.
        const QString identifier = machineIdentifier();
        QVERIFY2(identifier.isEmpty() ||
                     QRegularExpression(QStringLiteral("^([0-9A-F]{2}:){5}[0-9A-F]{2}$"))
                         .match(identifier)
                         .hasMatch(),
                 qPrintable(identifier));
        // A second call must return the same value, so the choice is stable between calls on one
        // machine.
        QCOMPARE(machineIdentifier(), identifier);
    }

    // The test suite of RFC 1321, appendix A.5, in upper case; and a text
    // outside ASCII, digested as its code page 936 bytes.
    void md5Hex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("digest");
        // The empty-text row is the digest that an empty identifier gets, the same value checked
        // for MachineIdentity::of(QString()) below.
        QTest::newRow("empty (no adapter)") << ""
                                            << "D41D8CD98F00B204E9800998ECF8427E";
        QTest::newRow("a") << "a"
                           << "0CC175B9C0F1B6A831C399E269772661";
        QTest::newRow("abc") << "abc"
                             << "900150983CD24FB0D6963F7D28E17F72";
        QTest::newRow("message digest") << "message digest"
                                        << "F96B697D7CB7938D525A2F31AAF161D0";
        QTest::newRow("alphabet") << "abcdefghijklmnopqrstuvwxyz"
                                  << "C3FCD3D76192E4007DFB496CCA67E13B";
        QTest::newRow("letters and digits")
            << "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
            << "D174AB98D277D9F5A5611C2C9F419D9F";
        // repeated(8) builds eighty characters, more than one 64-byte MD5 block.
        QTest::newRow("eighty digits")
            << QStringLiteral("1234567890").repeated(8) << "57EDF4A22BE3C955AC49DA2E2107B67A";
        // The expected value is computed here from a fixed four-byte sequence, so md5Hex must
        // digest that encoding of the text rather than its six UTF-8 bytes.
        QTest::newRow("code page 936 bytes")
            << QStringLiteral("中文")
            << QString::fromLatin1(
                   QCryptographicHash::hash("\xD6\xD0\xCE\xC4", QCryptographicHash::Md5)
                       .toHex()
                       .toUpper());
    }

    void md5Hex()
    {
        QFETCH(QString, text);
        QFETCH(QString, digest);
        QCOMPARE(marovi::md5Hex(text), digest);
    }

    // The identity is the identifier with its digest, and the configuration
    // carries the one it is given; loading it reads no adapter of its own.
    void identityGoesIntoTheConfiguration()
    {
        const QString mac = QStringLiteral("00:1A:2B:3C:4D:5E");
        // MachineIdentity::of keeps the identifier as given and pairs it with md5Hex of it.
        const MachineIdentity identity = MachineIdentity::of(mac);
        QCOMPARE(identity.identifier, mac);
        QCOMPARE(identity.hash, marovi::md5Hex(mac));
        // A null identifier still gets a digest, the MD5 of empty input.
        QCOMPARE(MachineIdentity::of(QString()).hash,
                 QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
        // detect reads the real adapters and must agree with machineIdentifier.
        QCOMPARE(MachineIdentity::detect().identifier, machineIdentifier());

        // A settings path that cannot exist and an empty fallback, so the identity fields can come
        // only from the argument.
        const SettingsLocation settings{QStringLiteral("/nonexistent/cfg.ini"), {}};
        const AppConfig config = AppConfig::load(settings, identity);
        QCOMPARE(config.machineIdentifier, mac);
        QCOMPARE(config.machineHash, identity.hash);
        // The one-argument overload leaves both fields empty, even on a machine that has a
        // qualifying adapter.
        const AppConfig without = AppConfig::load(settings);
        QVERIFY(without.machineIdentifier.isEmpty());
        QVERIFY(without.machineHash.isEmpty());
    }
};

// Runs the suite without a GUI application object.
QTEST_GUILESS_MAIN(MachineIdTest)
#include "tst_machineid.moc"
