// Where the settings live: the application folder's cfg/ when the program
// can write there, the user's configuration folder otherwise, with the
// distributor's file (the application folder's, or the package's in /etc)
// read for the keys the user's file lacks.
#include "constants.h"
#include "settings/appconfig.h"
#include "settings/distributorcode.h"
#include "settings/ini.h"
#include "settings/ownership.h"
#include "settings/settingslocation.h"
#include "settings/settingsstore.h"

#include "support/filetree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace marovi;

namespace {

// Section names in the ini file: kDaili holds the distributor's code key and kLogin the login keys
// that the store tests write.
const QString kDaili = QStringLiteral("daili");
const QString kLogin = QStringLiteral("vip_user_info");

// Returns the whole file, or an empty array when it cannot be opened, so a missing file and an
// empty file compare alike.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncates first and succeeds only when every byte was written.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Returns the permission bits including setuid, setgid and sticky (mask 07777), or 0 when stat
// fails; for example, a folder made 0700 gives 0700.
mode_t modeOf(const QString &path)
{
    struct stat st {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// chmod follows a symbolic link and changes its target.
bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// The superuser ignores permission bits, so cases that depend on a read-only folder give other
// answers under effective uid 0.
bool isRoot()
{
    return ::geteuid() == 0;
}

// The application folder as a distributor ships it.
const QByteArray kShipped = "[daili]\r\ncode=D77\r\n[vip_user_info]\r\nlogin_user=shipped\r\n";

} // namespace

// Before every test function and every data row, init makes a fresh temporary root holding
// app/cfg/cfg.ini with the shipped bytes, plus a user folder path that is not created; cleanup
// removes the root again.
class SettingsLocationTest : public QObject
{
    Q_OBJECT

private:
    // Owned here; resetting it deletes the whole temporary tree.
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_app;
    QString m_user;

    // The application folder's settings file, used as the portable file or as the distributor's
    // fallback.
    QString appFile() const { return m_app + QStringLiteral("/cfg/cfg.ini"); }

private slots:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        m_app = m_root->filePath(QStringLiteral("app"));
        // Two levels that do not exist yet: both are made at the first write.
        m_user = m_root->filePath(QStringLiteral("home/config/marovi"));
        // mkpath makes app and app/cfg together, and the shipped file then gives every test the
        // distributor code D77.
        QVERIFY(QDir().mkpath(m_app + QStringLiteral("/cfg")));
        QVERIFY(writeBytes(appFile(), kShipped));
    }

    void cleanup()
    {
        // Read-only folders of a test must not stop the removal.
        setMode(m_app + QStringLiteral("/cfg"), 0700);
        // Both levels are reset because the tests lower the mode of either cfg or the app folder
        // itself.
        setMode(m_app, 0700);
        m_root.reset();
    }

    void userFolderFollowsXdg_data()
    {
        QTest::addColumn<QString>("xdg"); // "-": unset
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("expected");
        // An absolute XDG_CONFIG_HOME replaces HOME/.config, and the program's folder name marovi
        // is appended.
        QTest::newRow("XDG_CONFIG_HOME") << "/x/conf"
                                         << "/home/u"
                                         << "/x/conf/marovi";
        QTest::newRow("unset") << "-"
                               << "/home/u"
                               << "/home/u/.config/marovi";
        // An empty value is treated like an unset one and falls back to HOME/.config.
        QTest::newRow("empty") << ""
                               << "/home/u"
                               << "/home/u/.config/marovi";
        // Only an absolute value counts, so conf falls back to HOME as if it were unset.
        QTest::newRow("relative is ignored") << "conf"
                                             << "/home/u"
                                             << "/home/u/.config/marovi";
        // The trailing slash is dropped, giving /x/conf/marovi without a double slash.
        QTest::newRow("trailing slash") << "/x/conf/"
                                        << "/home/u"
                                        << "/x/conf/marovi";
    }
    void userFolderFollowsXdg()
    {
        QFETCH(QString, xdg);
        QFETCH(QString, home);
        QFETCH(QString, expected);
        // A new environment holding only the variables inserted here, so the process's own HOME
        // and XDG_CONFIG_HOME cannot leak in.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("HOME"), home);
        if (xdg != QLatin1String("-"))
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), xdg);
        QCOMPARE(userSettingsFolder(environment), expected);
    }

    // Tried the way a write goes, and leaving no trace behind.
    void writableAsTheProgramWrites_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<bool>("rootOnly"); // what root sees differs: skipped as root
        // setup names the changes the test method makes to the shipped tree; writable is the
        // expected answer of canWriteSettings.
        QTest::newRow("folder with its file") << "file" << true << false;
        QTest::newRow("folder without the file") << "no file" << true << false;
        QTest::newRow("no cfg folder") << "no cfg" << false << false;
        QTest::newRow("cfg is a file") << "cfg file" << false << false;
        // A writable existing file in a read-only folder still counts as writable.
        QTest::newRow("read-only folder, writable file") << "ro folder" << true << false;
        // Without a writable file or a writable folder nothing can be saved, but root would still
        // write.
        QTest::newRow("read-only folder and file") << "ro both" << false << true;
        QTest::newRow("read-only folder, no file") << "ro empty" << false << true;
        // Only what no other user can change is written.
        QTest::newRow("folder writable by others") << "cfg 0777" << false << false;
        // The sticky bit makes a folder writable by all acceptable: 1777 passes where 0777 fails.
        QTest::newRow("sticky folder writable by all") << "cfg 1777" << true << false;
        QTest::newRow("cfg.ini is a folder") << "ini folder" << false << false;
        // A symbolic link passes when its target belongs to the user and fails when the target
        // belongs to another user.
        QTest::newRow("cfg.ini links to a file of the user") << "own link" << true << false;
        QTest::newRow("cfg.ini links to another user's file") << "foreign link" << false << false;
        QTest::newRow("cfg.ini of another user") << "foreign file" << false << false;
        QTest::newRow("cfg of another user") << "foreign cfg" << false << false;
    }
    void writableAsTheProgramWrites()
    {
        QFETCH(QString, setup);
        QFETCH(bool, writable);
        QFETCH(bool, rootOnly);
        if (rootOnly && isRoot())
            QSKIP("root writes into any folder");
        const QString cfg = m_app + QStringLiteral("/cfg");
        // The setup branches are independent and each row triggers only those its name selects;
        // for example, ro empty removes the file here and lowers cfg to 0500 below.
        if (setup == QLatin1String("no file") || setup == QLatin1String("ro empty"))
            QVERIFY(QFile::remove(appFile()));
        if (setup == QLatin1String("no cfg") || setup == QLatin1String("cfg file")) {
            QVERIFY(QDir(cfg).removeRecursively());
            if (setup == QLatin1String("cfg file"))
                QVERIFY(writeBytes(cfg, "x"));
        }
        if (setup == QLatin1String("ro both"))
            QVERIFY(setMode(appFile(), 0400));
        if (setup.startsWith(QLatin1String("ro ")))
            QVERIFY(setMode(cfg, 0500));
        // The mode is parsed in octal from the text after cfg, so cfg 1777 sets 01777 with the
        // sticky bit.
        if (setup.startsWith(QLatin1String("cfg ")))
            QVERIFY(setMode(cfg, mode_t(setup.mid(4).toUInt(nullptr, 8))));
        // A folder in the file's place: the path exists but cannot be written as a file.
        if (setup == QLatin1String("ini folder")) {
            QVERIFY(QFile::remove(appFile()));
            QVERIFY(QDir().mkdir(appFile()));
        }
        const QString elsewhere = m_root->filePath(QStringLiteral("elsewhere.ini"));
        // The file is moved to elsewhere.ini and a link to it is put in its place, so the target
        // belongs to the user unless the foreign branch changes it.
        if (setup.endsWith(QLatin1String(" link"))) {
            QVERIFY(QFile::rename(appFile(), elsewhere));
            QVERIFY(QFile::link(elsewhere, appFile()));
        }
        if (setup.startsWith(QLatin1String("foreign "))) {
            // Another user's: only the superuser can give a file away.
            const QString given = setup == QLatin1String("foreign link")   ? elsewhere
                                  : setup == QLatin1String("foreign file") ? appFile()
                                                                           : cfg;
            // lchown does not follow links, and for foreign link it is given the target file
            // itself, so the file the link points at gets another uid and gid. Without the
            // superuser the call fails and the row is skipped.
            if (::lchown(QFile::encodeName(given).constData(), 65534, 65534) != 0)
                QSKIP("making a file of another user needs the superuser");
        }
        // Snapshots the whole tree and the file's bytes, so the comparisons below prove that
        // canWriteSettings created, removed and changed nothing.
        const QStringList before = test::tree(m_root->path());
        const QByteArray content = readBytes(appFile());

        QCOMPARE(canWriteSettings(m_app), writable);
        QCOMPARE(test::tree(m_root->path()), before);
        QCOMPARE(readBytes(appFile()), content);
    }

    // An installed copy: the user's file is written, created private with
    // its folders; the distributor's file is read for what the user's file
    // lacks and never written.
    void installedCopyKeepsItsSettingsPerUser()
    {
        // Not writable, so the user's file is chosen and the application folder's file becomes the
        // fallback read for missing keys.
        const SettingsLocation settings = SettingsLocation::choose(m_app, false, m_user);
        QCOMPARE(settings.file, m_user + QStringLiteral("/cfg.ini"));
        QCOMPARE(settings.fallback, appFile());
        QVERIFY(!settings.isPortable());

        AppConfig config = AppConfig::load(settings);
        QCOMPARE(config.settingsPath(), m_user + QStringLiteral("/cfg.ini"));
        // D77 comes from the fallback because the user's file does not exist yet.
        QCOMPARE(DistributorCode(settings).read(), QStringLiteral("D77"));
        SettingsStore store(config.settings);
        QCOMPARE(store.readValue(kLogin, QStringLiteral("login_user")), QStringLiteral("shipped"));
        // Loading and reading create nothing; the user folder appears only at the first write.
        QVERIFY(!QFile::exists(m_user));

        // The first write makes both missing folder levels and the file, and text outside ASCII
        // must survive the round trip.
        QVERIFY(store.writeValues(kLogin, {{QStringLiteral("login_user"), QStringLiteral("张三")},
                                           {QStringLiteral("login_pass"), QStringLiteral("pw")}}));
        // New folders get mode 0700 and the file 0600, checked on marovi and on its parent config.
        QCOMPARE(modeOf(m_user), mode_t(0700));
        QCOMPARE(modeOf(QFileInfo(m_user).path()), mode_t(0700));
        QCOMPARE(modeOf(settings.file), mode_t(0600));
        // The distributor's file is still byte for byte as shipped after the write.
        QCOMPARE(readBytes(appFile()), kShipped);
        QCOMPARE(store.readValue(kLogin, QStringLiteral("login_user")), QStringLiteral("张三"));
        QCOMPARE(store.readValue(kLogin, QStringLiteral("login_pass")), QStringLiteral("pw"));
        // A key the user's file lacks is still read from the fallback through the store.
        QCOMPARE(store.readValue(kDaili, QStringLiteral("code")), QStringLiteral("D77"));
        // What the store wrote, the location reads too.
        QCOMPARE(settings.readValue(kLogin, QStringLiteral("login_user")), QStringLiteral("张三"));

        // A key of the user's own file comes before the distributor's.
        QVERIFY(store.writeValues(kDaili, {{QStringLiteral("code"), QStringLiteral("U1")}}));
        // Once the user's file has its own daili code, DistributorCode prefers it over D77.
        QCOMPARE(DistributorCode(settings).read(), QStringLiteral("U1"));
    }

    // The Debian package's copy reads its distributor's keys from the
    // package's configuration file in /etc, which upgrades keep; a copy
    // anywhere else, or one whose folder takes the settings, is unchanged.
    void distributorFileOfTheFolder_data()
    {
        QTest::addColumn<QString>("appFolder");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("fallback");
        // Only this package folder maps its fallback to the file in /etc.
        const QString packaged = QString::fromLatin1(kPackagedAppFolder);
        const QString system = QStringLiteral("/etc/marovi/cfg.ini");
        QTest::newRow("package") << packaged << false << system;
        // Doubled slashes, a dot segment and a trailing slash are cleaned before the comparison,
        // so the path still matches the package folder.
        QTest::newRow("package, unclean path")
            << QString(packaged).replace(QStringLiteral("/usr/"), QStringLiteral("/usr//./")) + "/"
            << false << system;
        // A writable folder takes the portable layout, which has no fallback at all.
        QTest::newRow("package, writable cfg") << packaged << true << QString();
        QTest::newRow("other prefix")
            << "/usr/local/lib/marovi" << false << "/usr/local/lib/marovi/cfg/cfg.ini";
        // A name that merely begins with the package folder does not match, so the whole path is
        // compared, not a prefix.
        QTest::newRow("folder beside") << packaged + "2" << false << packaged + "2/cfg/cfg.ini";
    }
    void distributorFileOfTheFolder()
    {
        QFETCH(QString, appFolder);
        QFETCH(bool, writable);
        QFETCH(QString, fallback);
        const SettingsLocation settings = SettingsLocation::choose(appFolder, writable, m_user);
        QCOMPARE(settings.fallback, fallback);
        // Writable picks appFolder/cfg/cfg.ini and otherwise the user's cfg.ini, whatever the
        // fallback is.
        QCOMPARE(settings.file, writable ? appFolder + QStringLiteral("/cfg/cfg.ini")
                                         : m_user + QStringLiteral("/cfg.ini"));
    }

    // The portable layout: one file, in the application folder.
    void portableCopyKeepsItsSettingsInItsFolder()
    {
        // Writable, so the single file is the application folder's and no user folder is involved.
        const SettingsLocation settings = SettingsLocation::choose(m_app, true, m_user);
        QCOMPARE(settings.file, appFile());
        QVERIFY(settings.isPortable());
        QCOMPARE(DistributorCode(settings).read(), QStringLiteral("D77"));

        SettingsStore store(settings);
        QVERIFY(store.writeValues(kLogin, {{QStringLiteral("login_user"), QStringLiteral("a")}}));
        // Read back with the plain ini reader to show that the store wrote straight into the
        // application file.
        QCOMPARE(ini::readValue(kLogin, QStringLiteral("login_user"), appFile()),
                 QStringLiteral("a"));
        // Not even the parent of the user folder is created in the portable layout.
        QVERIFY(!QFile::exists(QFileInfo(m_user).path()));
    }

    // The choice at start-up, from the real folder and the environment.
    void detectsTheLayoutOfTheFolder_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("portable");
        // An empty setup leaves the shipped, writable cfg in place, which gives the portable
        // layout.
        QTest::newRow("writable cfg") << "" << true;
        QTest::newRow("no cfg") << "no cfg" << false;
        QTest::newRow("read-only cfg") << "ro" << false;
        // Where nothing can be saved in cfg/, the user's own file is used.
        QTest::newRow("a folder in place of cfg.ini") << "ini folder" << false;
        // A cfg open to every user (0777, no sticky bit) is refused like a read-only one.
        QTest::newRow("cfg writable by others") << "open cfg" << false;
    }
    void detectsTheLayoutOfTheFolder()
    {
        QFETCH(QString, setup);
        QFETCH(bool, portable);
        const QString cfg = m_app + QStringLiteral("/cfg");
        if (setup == QLatin1String("ro")) {
            if (isRoot())
                QSKIP("root writes into any folder");
            QVERIFY(setMode(cfg, 0500));
            QVERIFY(setMode(appFile(), 0400));
        }
        if (setup == QLatin1String("no cfg"))
            QVERIFY(QDir(cfg).removeRecursively());
        if (setup == QLatin1String("ini folder")) {
            QVERIFY(QFile::remove(appFile()));
            QVERIFY(QDir().mkdir(appFile()));
        }
        if (setup == QLatin1String("open cfg"))
            QVERIFY(setMode(cfg, 0777));
        // XDG_CONFIG_HOME is pointed into the temporary root, so detect cannot touch the real
        // user's folder. The old value, or its absence, is restored before any QCOMPARE can end
        // the test early.
        const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_root->filePath(QStringLiteral("xdg"))));
        const SettingsLocation settings = SettingsLocation::detect(m_app);
        // AppConfig::load given a folder must choose the same file as detect.
        const QString loaded = AppConfig::load(m_app).settingsPath();
        if (wasSet)
            qputenv("XDG_CONFIG_HOME", saved);
        else
            qunsetenv("XDG_CONFIG_HOME");

        QCOMPARE(settings.isPortable(), portable);
        QCOMPARE(settings.file,
                 portable ? appFile() : m_root->filePath(QStringLiteral("xdg/marovi/cfg.ini")));
        // Non-portable layouts keep the application file as the fallback even when it does not
        // exist, as in the no cfg row.
        QCOMPARE(settings.fallback, portable ? QString() : appFile());
        QCOMPARE(loaded, settings.file);
        // Detecting and loading only read, so the xdg folder is never created.
        QVERIFY(!QFile::exists(m_root->filePath(QStringLiteral("xdg"))));
    }

    // What runs as the user comes only from a path that no other user can
    // change, taken by its canonical form.
    void pathOthersCannotChange_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("path");     // under the test's folder
        QTest::addColumn<QString>("expected"); // "": none
        QTest::newRow("the user's file") << ""
                                         << "app/cfg/cfg.ini"
                                         << "app/cfg/cfg.ini";
        // link, made in the test method, points at app/cfg; the result resolves it and drops the
        // dot segment.
        QTest::newRow("through a link") << ""
                                        << "link/./cfg.ini"
                                        << "app/cfg/cfg.ini";
        // A missing path and a folder both give an empty result.
        QTest::newRow("missing") << ""
                                 << "app/cfg/none.ini"
                                 << "";
        QTest::newRow("a folder") << ""
                                  << "app/cfg"
                                  << "";
        // 0646 lets others write the file, so it is refused.
        QTest::newRow("file writable by others") << "file 0646"
                                                 << "app/cfg/cfg.ini"
                                                 << "";
        QTest::newRow("folder writable by others") << "cfg 0777"
                                                   << "app/cfg/cfg.ini"
                                                   << "";
        // As with canWriteSettings, the sticky bit makes the world-writable folder acceptable.
        QTest::newRow("sticky folder writable by all") << "cfg 1777"
                                                       << "app/cfg/cfg.ini"
                                                       << "app/cfg/cfg.ini";
        // Every folder above the file counts, not only its own: app at 0757 is writable by others.
        QTest::newRow("a folder above writable by others") << "app 0757"
                                                           << "app/cfg/cfg.ini"
                                                           << "";
        QTest::newRow("file of another user") << "foreign file"
                                              << "app/cfg/cfg.ini"
                                              << "";
        QTest::newRow("folder of another user") << "foreign cfg"
                                                << "app/cfg/cfg.ini"
                                                << "";
    }
    void pathOthersCannotChange()
    {
        QFETCH(QString, setup);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // Made in each row, because init builds a new root every time.
        QVERIFY(QFile::link(m_root->filePath(QStringLiteral("app/cfg")),
                            m_root->filePath(QStringLiteral("link"))));
        const QString cfg = m_app + QStringLiteral("/cfg");
        // The octal mode after the first space. Rows without a mode parse to 0, and only the file,
        // cfg and app branches use the value.
        const mode_t mode = mode_t(setup.mid(setup.indexOf(u' ') + 1).toUInt(nullptr, 8));
        if (setup.startsWith(QLatin1String("file ")))
            QVERIFY(setMode(appFile(), mode));
        if (setup.startsWith(QLatin1String("cfg ")))
            QVERIFY(setMode(cfg, mode));
        if (setup.startsWith(QLatin1String("app ")))
            QVERIFY(setMode(m_app, mode));
        if (setup.startsWith(QLatin1String("foreign "))) {
            const QString given = setup == QLatin1String("foreign file") ? appFile() : cfg;
            if (::lchown(QFile::encodeName(given).constData(), 65534, 65534) != 0)
                QSKIP("making a file of another user needs the superuser");
        }
        // The temporary root may itself lie behind a link, so expected paths are built from its
        // canonical form, just as the result is.
        const QString root = QFileInfo(m_root->path()).canonicalFilePath();
        // An empty expected value means the function must return a null QString.
        QCOMPARE(marovi::pathOthersCannotChange(m_root->filePath(path)),
                 expected.isEmpty() ? QString() : root + QLatin1Char('/') + expected);
    }
};

// Runs the suite without a GUI application object.
QTEST_GUILESS_MAIN(SettingsLocationTest)
#include "tst_settingslocation.moc"
