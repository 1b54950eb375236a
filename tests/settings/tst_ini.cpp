/*
 * Checks the settings reader and writer from ini.h (readValue, writeValue, writeValues, cutAtNul
 * and canWrite), with each test function getting a fresh temporary folder that holds an empty cfg/
 * subfolder. Data functions supply byte contents, names and values to shared test bodies. Those
 * bodies put exact bytes into cfg/cfg.ini with writeBytes, call the library, and compare either
 * the returned text or the whole file, byte for byte, through readBytes. The read cases cover name
 * case, blanks, quotes, line endings, a UTF-8 mark against the code page, invalid bytes and length
 * limits. The write cases cover in-place replacement, added keys and sections, refused input and
 * all-or-nothing saves. Permission cases use chmod, symbolic links and lchown, and compare folder
 * listings from marovi::test::tree before and after each call.
 */
#include "settings/ini.h"
#include "text/codepage.h"

#include "support/filetree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace marovi::ini;

namespace {

// Returns an empty array both when the file cannot be opened and when it is empty, so callers
// comparing against content cannot tell the two apart.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Creates or truncates the file and fails the current test if it cannot be opened or if fewer
// bytes than given are written.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Uses stat, which follows symbolic links, so a link path gives its target's mode. The mask keeps
// the permission bits together with the setuid, setgid and sticky bits, so 0600 compares exactly.
// Returns 0 when stat fails.
mode_t modeOf(const QString &path)
{
    struct stat st {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// "乚": a GBK character whose second byte is "]".
const QByteArray kBracketTrail("\x81\x5D");

} // namespace

class TestIni : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this before every test function and before every data row, so each case starts
    // with a new temporary folder that contains an empty cfg/ and no cfg.ini.
    void init();

    void read_data();
    void read();
    void missingReadsEmptyAndWritesNothing_data();
    void missingReadsEmptyAndWritesNothing();
    void write_data();
    void write();
    void refusedWrite_data();
    void refusedWrite();
    void chineseTextIsGbkOnDisk();
    void longValueIsCut_data();
    void longValueIsCut();
    void cutNul_data();
    void cutNul();
    void twoKeysOrNone();
    void filePermissions_data();
    void filePermissions();
    void readsTheFileAgainEachTime();
    void folderOfTheFile_data();
    void folderOfTheFile();

private:
    // The file path most cases write and read. It lies one level down, in cfg/, so the folder's
    // own mode and links to it can be tested.
    QString cfgFile() const { return m_dir->filePath(QStringLiteral("cfg/cfg.ini")); }

    // Replacing the pointer destroys the previous QTemporaryDir, which removes the previous case's
    // folder by default.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestIni::init()
{
    // A new object on each call, so that files, links, modes and owners left by one row never
    // reach the next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("cfg")));
}

void TestIni::read_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // Shared by the rows that probe name matching, missing names and the empty key against the
    // same two-key section.
    const QByteArray login = "[vip_user_info]\nlogin_user=alice\nlogin_pass=secret\n";
    QTest::newRow("exact names") << login << "vip_user_info"
                                 << "login_pass"
                                 << "secret";
    QTest::newRow("names in other case") << login << "VIP_User_Info"
                                         << "LOGIN_USER"
                                         << "alice";
    QTest::newRow("missing key") << login << "vip_user_info"
                                 << "code"
                                 << "";
    QTest::newRow("missing section") << login << "daili"
                                     << "login_user"
                                     << "";
    // An empty key matches nothing, even though the section has keys.
    QTest::newRow("empty key") << login << "vip_user_info"
                               << ""
                               << "";
    // Blanks and tabs are trimmed around the section name, the key and the value, but "x y" keeps
    // its inner blank.
    QTest::newRow("blanks around names and value")
        << QByteArray("  [ daili ]  \n  code \t=  x y \t\n") << "daili"
        << "code"
        << "x y";
    // With a leading UTF-8 mark, the section header right after the mark is still recognized and
    // the value is decoded as UTF-8.
    QTest::newRow("UTF-8 mark: first section found")
        << QByteArray("\xEF\xBB\xBF[daili]\ncode=") + QStringLiteral("代理").toUtf8() + "\n"
        << "daili"
        << "code" << QStringLiteral("代理");
    QTest::newRow("UTF-8 mark: Chinese section name")
        << QByteArray("\xEF\xBB\xBF[") + QStringLiteral("张").toUtf8() + "]\nk=v\n"
        << QStringLiteral("张") << "k"
        << "v";
    // Without a mark, the same text stored through marovi::toAnsi is decoded back from the code
    // page.
    QTest::newRow("no mark: GBK") << QByteArray("[daili]\ncode=") +
                                         marovi::toAnsi(QStringLiteral("代理")) + "\n"
                                  << "daili"
                                  << "code" << QStringLiteral("代理");
    QTest::newRow("CR LF endings") << QByteArray("[daili]\r\ncode=abc\r\nz=1\r\n") << "daili"
                                   << "code"
                                   << "abc";
    // A lone CR ends the line, so the value is "abc" and the "'" that follows starts a line of its
    // own.
    QTest::newRow("CR on its own ends a line") << QByteArray("[daili]\rcode=abc\r'\nz=1") << "daili"
                                               << "code"
                                               << "abc";
    QTest::newRow("no trailing line break") << QByteArray("[daili]\ncode=abc") << "daili"
                                            << "code"
                                            << "abc";
    QTest::newRow("empty value") << QByteArray("[daili]\ncode=\n") << "daili"
                                 << "code"
                                 << "";
    QTest::newRow("equals sign in value") << QByteArray("[a]\nk=b=c\n") << "a"
                                          << "k"
                                          << "b=c";
    QTest::newRow("quotes removed") << QByteArray("[a]\nk=\" p \"\n") << "a"
                                    << "k"
                                    << " p ";
    QTest::newRow("unmatched quote kept") << QByteArray("[a]\nk=\"p\n") << "a"
                                          << "k"
                                          << "\"p";
    // The search stays inside the named section: the k under [b] is not returned for [a].
    QTest::newRow("key of another section") << QByteArray("[a]\nx=1\n[b]\nk=2\n") << "a"
                                            << "k"
                                            << "";
    // A key that appears before the first header belongs to no section and is not found in [a].
    QTest::newRow("key before any section") << QByteArray("k=1\n[a]\nx=2\n") << "a"
                                            << "k"
                                            << "";
    // Lines that start with ";" or "#" are comments. The third line matches only because its
    // leading blank is trimmed, which gives 3.
    QTest::newRow("comments never match") << QByteArray("[a]\n;k=1\n#k=2\n k=3\n") << "a"
                                          << "k"
                                          << "3";
    // The first match wins among duplicates, so [A], which matches [a] regardless of case, is
    // never reached.
    QTest::newRow("first section and key win") << QByteArray("[a]\nk=1\nk=2\n[A]\nk=3\n") << "a"
                                               << "k"
                                               << "1";
    // An empty section name reads the section named Boot, matched regardless of case: [a] is
    // skipped and the value is 2.
    QTest::newRow("empty section reads Boot") << QByteArray("[a]\nk=1\n[boot]\nk=2\n") << ""
                                              << "k"
                                              << "2";
    // The second byte of the two-byte character equals "]", so the header has to be scanned by
    // code-page character rather than by byte to find its real end.
    QTest::newRow("GBK bracket byte inside section name")
        << QByteArray("[" + kBracketTrail + "x]\nk=v\n") << QStringLiteral("乚x") << "k"
        << "v";
    // Undecodable bytes before the section and inside other lines do not stop the reader from
    // finding k in [a].
    QTest::newRow("invalid bytes around")
        << QByteArray("\xFF\xFE\x81\n[a]\n\x81=\x80\x81\nk=v\n\xFF") << "a"
        << "k"
        << "v";
    // A 200000-byte line in another section is skipped whole, and the reader still finds the later
    // section.
    QTest::newRow("very long line before")
        << QByteArray("[x]\nlong=" + QByteArray(200000, 'y') + "\n[a]\nk=v\n") << "a"
        << "k"
        << "v";
    // The explicit length 12 keeps the NUL and "cd" in the file bytes. The value that comes back
    // ends at the NUL.
    QTest::newRow("NUL in value cuts it") << QByteArray("[a]\nk=ab\0cd\n", 12) << "a"
                                          << "k"
                                          << "ab";
}

// Overwrites cfg.ini with the row's bytes and checks only the returned value.
void TestIni::read()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    // There is no UTF-8 mark unless the row supplies one, so the code page applies to every other
    // row.
    writeBytes(cfgFile(), content);
    QCOMPARE(readValue(section, key, cfgFile()), expected);
}

// Each row names a path that cannot be used as a settings file: reads must give an empty string,
// writes must fail, and nothing on disk may change.
void TestIni::missingReadsEmptyAndWritesNothing_data()
{
    QTest::addColumn<QString>("path");

    QTest::newRow("empty file name") << "";
    QTest::newRow("no cfg folder") << "nocfg/cfg.ini";
    // The cfg folder itself, which exists but is a directory.
    QTest::newRow("a directory") << "cfg";
    // Resolves to the link that every row creates in cfg/, whose target nowhere.ini does not
    // exist.
    QTest::newRow("broken symbolic link") << "cfg/link.ini";
}

void TestIni::missingReadsEmptyAndWritesNothing()
{
    QFETCH(QString, path);

    // Made for every row, so it is also part of the before and after listings in rows that do not
    // use it.
    QVERIFY(QFile::link(m_dir->filePath("cfg/nowhere.ini"), m_dir->filePath("cfg/link.ini")));
    // An empty row gives a null QString rather than the temporary folder's own path.
    const QString file = path.isEmpty() ? QString() : m_dir->filePath(path);
    const QStringList before = marovi::test::tree(m_dir->path());

    QCOMPARE(readValue("vip_user_info", "login_user", file), QString());
    QCOMPARE(writeValue("vip_user_info", "login_user", "alice", file), false);
    QCOMPARE(readValue("vip_user_info", "login_user", file), QString());
    // The failed write must not have created the link's target, the missing folder or any leftover
    // file.
    QCOMPARE(marovi::test::tree(m_dir->path()), before);
}

// exists chooses between writing initial first and starting with no cfg.ini at all. expected is
// the whole file after the write.
void TestIni::write_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("initial");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("expected");

    // A new file gets a header line and a key line, each ended by LF.
    QTest::newRow("new file") << false << QByteArray() << "vip_user_info"
                              << "login_user"
                              << "alice" << QByteArray("[vip_user_info]\nlogin_user=alice\n");
    QTest::newRow("empty file") << true << QByteArray() << "a"
                                << "k"
                                << "v" << QByteArray("[a]\nk=v\n");
    QTest::newRow("empty section writes Boot") << false << QByteArray() << ""
                                               << "k"
                                               << "v" << QByteArray("[Boot]\nk=v\n");
    // Only the value text is replaced. The blanks around "=", the trailing blank and tab, the CR
    // LF endings and both comment lines stay byte for byte.
    QTest::newRow("replace value only, CR LF and comments kept")
        << true << QByteArray("; saved login\r\n[a]\r\n# note\r\nk = old \t\r\nz=1\r\n") << "a"
        << "k"
        << "new" << QByteArray("; saved login\r\n[a]\r\n# note\r\nk = new \t\r\nz=1\r\n");
    // The line ends at the lone CR, so "old" is replaced and the "'" line stays in place.
    QTest::newRow("replace value before a lone CR")
        << true << QByteArray("[a]\r\nk=old\r'\n") << "a"
        << "k"
        << "new" << QByteArray("[a]\r\nk=new\r'\n");
    // The match ignores case, but the file keeps the existing [Vip] and LOGIN spelling.
    QTest::newRow("replace matches other case, keeps spelling")
        << true << QByteArray("[Vip]\nLOGIN=a\n") << "vip"
        << "login"
        << "b" << QByteArray("[Vip]\nLOGIN=b\n");
    QTest::newRow("replace empty value") << true << QByteArray("[a]\nk=\nz=1\n") << "a"
                                         << "k"
                                         << "v" << QByteArray("[a]\nk=v\nz=1\n");
    // The quotes belong to the old value and are replaced along with it, because "v" needs no
    // quoting.
    QTest::newRow("replace quoted value") << true << QByteArray("[a]\nk=\" x \"\n") << "a"
                                          << "k"
                                          << "v" << QByteArray("[a]\nk=v\n");
    // The new key goes right after ";c", the last non-blank line of [a], so the blank lines still
    // come before [b].
    QTest::newRow("add key after last non-blank line of section")
        << true << QByteArray("[a]\nx=1\n;c\n\n\n[b]\nk=2\n") << "a"
        << "k"
        << "v" << QByteArray("[a]\nx=1\n;c\nk=v\n\n\n[b]\nk=2\n");
    // [a] is matched from "A", and the added line takes the CR LF ending used in the file.
    QTest::newRow("add key under bare header") << true << QByteArray("[a]\r\n\r\n[b]\r\n") << "A"
                                               << "k"
                                               << "v" << QByteArray("[a]\r\nk=v\r\n\r\n[b]\r\n");
    QTest::newRow("add key, commented key not taken") << true << QByteArray("[a]\n;k=1\n") << "a"
                                                      << "k"
                                                      << "v" << QByteArray("[a]\n;k=1\nk=v\n");
    // Without a final line break, an LF is added before the new line so it does not join "x=1".
    QTest::newRow("add key, no trailing line break") << true << QByteArray("[a]\nx=1") << "a"
                                                     << "k"
                                                     << "v" << QByteArray("[a]\nx=1\nk=v\n");
    QTest::newRow("add section, no trailing line break")
        << true << QByteArray("[a]\nx=1") << "b"
        << "k"
        << "v" << QByteArray("[a]\nx=1\n[b]\nk=v\n");
    // The new header and key use CR LF, following the endings already in the file.
    QTest::newRow("add section to CR LF file") << true << QByteArray("[a]\r\nx=1\r\n") << "b"
                                               << "k"
                                               << "v" << QByteArray("[a]\r\nx=1\r\n[b]\r\nk=v\r\n");
    // Undecodable bytes on other lines, including an unterminated last line, are copied through
    // unchanged.
    QTest::newRow("invalid bytes kept")
        << true << QByteArray("\xFF\xFE\n[a]\n\x81=\x80\nk=\x81\n; \xFF\x80") << "a"
        << "k"
        << "v" << QByteArray("\xFF\xFE\n[a]\n\x81=\x80\nk=v\n; \xFF\x80");
    QTest::newRow("very long line kept")
        << true << QByteArray("[x]\nlong=" + QByteArray(200000, 'y') + "\n[a]\nk=1\n") << "a"
        << "k"
        << "2" << QByteArray("[x]\nlong=" + QByteArray(200000, 'y') + "\n[a]\nk=2\n");
    QTest::newRow("GBK bracket byte inside section name")
        << true << QByteArray("[" + kBracketTrail + "x]\nk=1\n") << QStringLiteral("乚x") << "k"
        << "2" << QByteArray("[" + kBracketTrail + "x]\nk=2\n");
    // Quoted so that the reader, which trims blanks and then strips one pair of quotes, gives back
    // " p w ".
    QTest::newRow("value with outer blanks is quoted")
        << false << QByteArray() << "a"
        << "k"
        << " p w " << QByteArray("[a]\nk=\" p w \"\n");
    // The value already looks quoted, so it is wrapped again and the reader removes only the outer
    // pair.
    QTest::newRow("value in quotes is quoted again") << false << QByteArray() << "a"
                                                     << "k"
                                                     << "'pw'" << QByteArray("[a]\nk=\"'pw'\"\n");
    // A file that starts with a UTF-8 mark keeps it and gets its new value in UTF-8 rather than in
    // the code page.
    QTest::newRow("UTF-8 mark kept, value in UTF-8")
        << true << QByteArray("\xEF\xBB\xBF[a]\nk=old\n") << "a"
        << "k" << QStringLiteral("张三")
        << QByteArray("\xEF\xBB\xBF[a]\nk=") + QStringLiteral("张三").toUtf8() + "\n";
    QTest::newRow("UTF-8 mark, new section")
        << true << QByteArray("\xEF\xBB\xBF[daili]\ncode=x\n") << "vip_user_info"
        << "login_user" << QStringLiteral("李四")
        << QByteArray("\xEF\xBB\xBF[daili]\ncode=x\n[vip_user_info]\nlogin_user=") +
               QStringLiteral("李四").toUtf8() + "\n";
    // Written without escaping: the reader splits at the first "=", does not strip comment
    // characters inside a value, and quotes only a value wrapped in quotes.
    QTest::newRow("special characters kept as typed")
        << false << QByteArray() << "a"
        << "k"
        << "p=w;#[x]\"" << QByteArray("[a]\nk=p=w;#[x]\"\n");
}

void TestIni::write()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, initial);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, expected);

    // For a new file, this first confirms that the read finds nothing and creates nothing.
    if (exists)
        writeBytes(cfgFile(), initial);
    else
        QCOMPARE(readValue(section, key, cfgFile()), QString());

    // The written bytes are compared exactly, and then the value is read back through the same
    // library.
    QCOMPARE(writeValue(section, key, value, cfgFile()), true);
    QCOMPARE(readBytes(cfgFile()), expected);
    QCOMPARE(readValue(section, key, cfgFile()), value);
    // Nothing else is left behind, such as a temporary file.
    QCOMPARE(marovi::test::tree(m_dir->path()),
             (QStringList{QFileInfo(cfgFile()).path(), cfgFile()}));
}

// Each row breaks one input rule: an empty value, an empty or blank key, a line break or NUL, a
// character that would make the key or header parse differently, or a character the code page
// cannot hold.
void TestIni::refusedWrite_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    QTest::newRow("empty value") << "a"
                                 << "k"
                                 << "";
    QTest::newRow("empty key") << "a"
                               << ""
                               << "v";
    QTest::newRow("blank key") << "a"
                               << "  "
                               << "v";
    QTest::newRow("LF in value") << "a"
                                 << "k"
                                 << "v\n[a]\nk=x";
    QTest::newRow("CR LF in value") << "a"
                                    << "k"
                                    << "v\r\nz=1";
    QTest::newRow("CR in value") << "a"
                                 << "k"
                                 << "v\r";
    QTest::newRow("NUL in value") << "a"
                                  << "k" << QString::fromLatin1("v\0w", 3);
    QTest::newRow("line break in key") << "a"
                                       << "k\nz"
                                       << "v";
    QTest::newRow("line break in section") << "a\nb"
                                           << "k"
                                           << "v";
    QTest::newRow("equals sign in key") << "a"
                                        << "k=z"
                                        << "v";
    // A key starting with "[" would be read back as a header, and one starting with ";" as a
    // comment.
    QTest::newRow("key opens a section") << "a"
                                         << "[k"
                                         << "v";
    QTest::newRow("key opens a comment") << "a"
                                         << ";k"
                                         << "v";
    // A "]" in the section name would end the header early.
    QTest::newRow("closing bracket in section") << "a]"
                                                << "k"
                                                << "v";
    // The character is outside the Basic Multilingual Plane, and a file without a UTF-8 mark is
    // stored in the code page.
    QTest::newRow("value outside code page") << "a"
                                             << "k" << QStringLiteral("p\U0001F600");
}

// A refusal must hold for both an existing file and a missing one.
void TestIni::refusedWrite()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);

    // The CR LF endings make the unchanged bytes easy to tell apart from a rewrite with LF
    // endings.
    const QByteArray initial("[a]\r\nk=old\r\n");
    writeBytes(cfgFile(), initial);
    QCOMPARE(writeValue(section, key, value, cfgFile()), false);
    QCOMPARE(readBytes(cfgFile()), initial);
    QCOMPARE(readValue("a", "k", cfgFile()), QStringLiteral("old"));

    // A refused write to a path that does not exist must not leave even an empty file.
    const QString absent = m_dir->filePath("cfg/absent.ini");
    QCOMPARE(writeValue(section, key, value, absent), false);
    QVERIFY(!QFile::exists(absent));
}

// A new file gets no UTF-8 mark, so the Chinese header, key and value are stored in the code page.
void TestIni::chineseTextIsGbkOnDisk()
{
    const QString section = QStringLiteral("用户信息");
    const QString key = QStringLiteral("账号");
    const QString value = QStringLiteral("张三密码");

    QCOMPARE(writeValue(section, key, value, cfgFile()), true);
    // The whole file is compared, so a mark or UTF-8 bytes would fail here.
    QCOMPARE(
        readBytes(cfgFile()),
        QByteArray("[\xD3\xC3\xBB\xA7\xD0\xC5\xCF\xA2]\n\xD5\xCB\xBA\xC5=\xD5\xC5\xC8\xFD\xC3\xDC"
                   "\xC2\xEB\n"));
    QCOMPARE(readValue(section, key, cfgFile()), value);

    // A second write to the same key replaces the value, and the code-page name matching finds it
    // again.
    QCOMPARE(writeValue(section, key, QStringLiteral("李四"), cfgFile()), true);
    QCOMPARE(readValue(section, key, cfgFile()), QStringLiteral("李四"));
}

// The reader keeps at most 59999 bytes of a value, and never stops partway through a two-byte
// character.
void TestIni::longValueIsCut_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("expected");

    const QByteArray zhong("\xD6\xD0"); // 中
    // 59999 bytes fit exactly, while 60000 and 100000 are both cut to 59999.
    QTest::newRow("ASCII 59999 whole") << QByteArray(59999, 'a') << QString(59999, u'a');
    QTest::newRow("ASCII 60000 cut") << QByteArray(60000, 'a') << QString(59999, u'a');
    QTest::newRow("ASCII 100000 cut") << QByteArray(100000, 'a') << QString(59999, u'a');
    // 1 + 30000×2 = 60001 bytes. The first 59999 bytes are 1 + 29999×2, which gives "a" and 29999
    // characters.
    QTest::newRow("Chinese cut at 59999 bytes")
        << "a" + zhong.repeated(30000) << "a" + QString(29999, u'中');
    // 30000×2 = 60000 bytes. Byte 59999 would be the first half of the 30000th character, so that
    // character is dropped: 29999 characters in 59998 bytes.
    QTest::newRow("Chinese not split at the limit")
        << zhong.repeated(30000) << QString(29999, u'中');
}

void TestIni::longValueIsCut()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, expected);

    // The [b] section after the long value checks that cutting the value does not swallow the
    // following lines.
    writeBytes(cfgFile(), "[a]\nk=" + stored + "\n[b]\nk=after\n");
    const QString value = readValue("a", "k", cfgFile());
    QCOMPARE(value.size(), expected.size());
    QCOMPARE(value, expected);
    // Reading past the cut still finds the later section.
    QCOMPARE(readValue("b", "k", cfgFile()), QStringLiteral("after"));
}

// The expected output is the text up to, but not including, the first NUL.
void TestIni::cutNul_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("no NUL") << "abc"
                            << "abc";
    // A NUL in the first position gives an empty result, and a later NUL in "ab\0cd\0e" cuts at
    // the first one.
    QTest::newRow("starts with NUL") << QString::fromLatin1("\0abc", 4) << "";
    QTest::newRow("NUL inside") << QString::fromLatin1("ab\0cd\0e", 7) << "ab";
    QTest::newRow("Chinese") << QStringLiteral("中文") + QChar(u'\0') + "x"
                             << QStringLiteral("中文");
}

void TestIni::cutNul()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(cutAtNul(text), expected);
}

// writeValues either writes every pair or leaves the file untouched.
void TestIni::twoKeysOrNone()
{
    const QString file = cfgFile();
    writeBytes(file, "[vip_user_info]\nlogin_user=old\nlogin_pass=oldpw\n");
    // The second key cannot be held by the file's code page: neither is
    // written.
    QCOMPARE(writeValues("vip_user_info",
                         {{"login_user", "new"}, {"login_pass", QStringLiteral("pw\U0001F600")}},
                         file),
             false);
    // The file bytes are unchanged, so the valid first pair was not written either.
    QCOMPARE(readBytes(file), QByteArray("[vip_user_info]\nlogin_user=old\nlogin_pass=oldpw\n"));
    // An empty value is refused, as in refusedWrite, and it also blocks the other key.
    QCOMPARE(writeValues("vip_user_info", {{"login_user", "new"}, {"login_pass", ""}}, file),
             false);
    QCOMPARE(readValue("vip_user_info", "login_user", file), QStringLiteral("old"));

    // Both keys are replaced in place, in their existing order.
    QCOMPARE(writeValues("vip_user_info", {{"login_user", "new"}, {"login_pass", "newpw"}}, file),
             true);
    QCOMPARE(readBytes(file), QByteArray("[vip_user_info]\nlogin_user=new\nlogin_pass=newpw\n"));
}

// Every written case must leave the file at 0600, whatever its mode was before. A link is refused
// if either the link or its target has another owner.
void TestIni::filePermissions_data()
{
    QTest::addColumn<int>("mode"); // of the file before the write; -1: no file
    QTest::addColumn<int>("link"); // cfg.ini is: 0 the file, 1 a link to it, 2 a link that
                                   // another user placed, 3 a link to another user's file
    QTest::addColumn<bool>("written");

    // Mode -1 skips creating the file, so the write creates it.
    QTest::newRow("new file") << -1 << 0 << true;
    // The file holds a password: owner-only after every write.
    QTest::newRow("existing 0640") << 0640 << 0 << true;
    QTest::newRow("existing 0644") << 0644 << 0 << true;
    QTest::newRow("existing 0666") << 0666 << 0 << true;
    QTest::newRow("link to a file of the same owner") << 0644 << 1 << true;
    QTest::newRow("link placed by another user") << 0644 << 2 << false;
    QTest::newRow("link to another user's file") << 0644 << 3 << false;
}

// Sets up the file, an optional link and an optional change of owner, then checks the outcome, the
// mode and the contents.
void TestIni::filePermissions()
{
    QFETCH(int, mode);
    QFETCH(int, link);
    QFETCH(bool, written);

    // The file that the write reaches: cfg.ini itself, or the target of the
    // link that cfg.ini is.
    const QString target = link == 0 ? cfgFile() : m_dir->filePath("elsewhere.ini");
    // The bytes that a refused write must leave in place.
    const QByteArray before = "[vip_user_info]\nlogin_user=alice\n";
    // The mode is set explicitly after writing, so the process umask does not affect the starting
    // mode.
    if (mode >= 0) {
        writeBytes(target, before);
        QVERIFY(::chmod(QFile::encodeName(target).constData(), mode_t(mode)) == 0);
    }
    // cfg.ini becomes a symbolic link to elsewhere.ini, which sits in the temporary folder outside
    // cfg/.
    if (link != 0)
        QVERIFY(QFile::link(target, cfgFile()));
    // lchown changes the link itself when link is 2, and the target file when link is 3.
    if (link >= 2) {
        // Another user's: only the superuser can give a file away.
        const QString given = link == 2 ? cfgFile() : target;
        // Without superuser rights lchown fails, and the case is skipped rather than failed.
        if (::lchown(QFile::encodeName(given).constData(), 65534, 65534) != 0)
            QSKIP("making a file of another user needs the superuser");
    }

    // Written through the path cfg.ini, whether it is a file or a link.
    QCOMPARE(writeValue("vip_user_info", "login_pass", "secret", cfgFile()), written);
    // Even a successful write must leave a link as a link rather than replace it with a regular
    // file.
    QCOMPARE(QFileInfo(cfgFile()).isSymLink(), link != 0);
    if (written) {
        // modeOf follows links, so this checks the file that was actually written.
        QCOMPARE(modeOf(target), mode_t(0600));
        QCOMPARE(readValue("vip_user_info", "login_pass", cfgFile()), QStringLiteral("secret"));
        QCOMPARE(readValue("vip_user_info", "login_pass", target), QStringLiteral("secret"));
    } else {
        // The contents and the mode of a refused target stay exactly as set up.
        QCOMPARE(readBytes(target), before);
        QCOMPARE(modeOf(target), mode_t(mode));
    }
}

// Each call reads from disk, so changes made between calls and removing the file are seen right
// away.
void TestIni::readsTheFileAgainEachTime()
{
    writeBytes(cfgFile(), "[daili]\ncode=one\n");
    QCOMPARE(readValue("daili", "code", cfgFile()), QStringLiteral("one"));
    writeBytes(cfgFile(), "[daili]\ncode=two\n");
    QCOMPARE(readValue("daili", "code", cfgFile()), QStringLiteral("two"));
    QVERIFY(QFile::remove(cfgFile()));
    // Once the file is removed, an earlier value must not come back.
    QCOMPARE(readValue("daili", "code", cfgFile()), QString());
}

// The mode of cfg/ and the way it is reached decide whether a write is allowed, and canWrite must
// predict the same answer.
void TestIni::folderOfTheFile_data()
{
    QTest::addColumn<int>("mode");     // of cfg/
    QTest::addColumn<QString>("path"); // the file written, under the test's folder
    QTest::addColumn<bool>("written");

    QTest::newRow("private folder") << 0700 << "cfg/cfg.ini" << true;
    // A folder that others can write, without the sticky bit, is refused.
    QTest::newRow("folder writable by others") << 0777 << "cfg/cfg.ini" << false;
    // With the sticky bit set, others cannot rename or remove the user's files, so the write is
    // allowed.
    QTest::newRow("folder writable by others, sticky") << 01777 << "cfg/cfg.ini" << true;
    // A link of the user's in a folder that only the user can change.
    QTest::newRow("folder reached through the user's link") << 0700 << "linked/cfg.ini" << true;
    // The same folder reached through a link that the code gives to another owner is refused.
    QTest::newRow("folder reached through another user's link")
        << 0700 << "foreign/cfg.ini" << false;
}

// Both links are made in every row, so the tree listings before and after are comparable across
// rows.
void TestIni::folderOfTheFile()
{
    QFETCH(int, mode);
    QFETCH(QString, path);
    QFETCH(bool, written);

    const QString folder = m_dir->filePath("cfg");
    // The mode is set before the file is written. The owner can still write into 0700, 0777 and
    // 01777 folders.
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(mode)) == 0);
    writeBytes(cfgFile(), "[daili]\ncode=abc\n");
    QVERIFY(QFile::link(folder, m_dir->filePath("linked")));
    QVERIFY(QFile::link(folder, m_dir->filePath("foreign")));
    // Only rows whose path goes through foreign change that link's owner.
    if (path.startsWith(QLatin1String("foreign")) &&
        ::lchown(QFile::encodeName(m_dir->filePath("foreign")).constData(), 65534, 65534) != 0)
        QSKIP("making a link of another user needs the superuser");
    // Taken after all setup, so a later difference means the write left something behind.
    const QStringList before = marovi::test::tree(m_dir->path());

    // The path may go through a link, but every row ends up at cfg/cfg.ini.
    QCOMPARE(writeValue("vip_user_info", "login_pass", "secret", m_dir->filePath(path)), written);
    QCOMPARE(readValue("vip_user_info", "login_pass", cfgFile()),
             written ? QStringLiteral("secret") : QString());
    QCOMPARE(readValue("daili", "code", cfgFile()), QStringLiteral("abc"));
    QCOMPARE(marovi::test::tree(m_dir->path()), before);
    // canWrite is checked after the write, against the same path, and must agree with the row's
    // outcome.
    QCOMPARE(canWrite(m_dir->filePath(path)), written);
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestIni)
#include "tst_ini.moc"
