// The files the program keeps for the desktop: the window's state file and
// the autostart entry, in the user's XDG folders, written without following
// what someone may have put at their names.
#include "desktop/autostartentry.h"
#include "desktop/windowstatefile.h"
#include "desktop/xdgfiles.h"

#include "support/filetree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace marovi;

namespace {

// An empty array is returned when the file cannot be opened, so a missing victim would fail the
// "keep me" comparison.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Succeeds only when the file opens and every byte is written. Truncate keeps longer old contents
// from surviving.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// lstat reports a symlink's own mode, not its target's. The mask keeps the permission bits
// together with setuid, setgid and sticky. A path that cannot be examined gives 0, which matches
// none of the expected modes.
mode_t modeOf(const QString &path)
{
    struct stat st {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Starts from an empty environment, so the test process's own HOME cannot leak in. The value is
// everything after the first '=', so "XDG_STATE_HOME=" yields a variable that is set but empty, as
// the "empty" row needs.
QProcessEnvironment environment(const QStringList &pairs)
{
    QProcessEnvironment env;
    for (const QString &pair : pairs)
        env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    return env;
}

WindowState state(QSize size, std::optional<QPoint> position, bool maximized)
{
    WindowState s;
    s.size = size;
    s.position = position;
    s.maximized = maximized;
    return s;
}

} // namespace

Q_DECLARE_METATYPE(WindowState)
Q_DECLARE_METATYPE(std::optional<WindowState>)

class DesktopFilesTest : public QObject
{
    Q_OBJECT
private slots:
    // An absolute XDG_STATE_HOME or XDG_CONFIG_HOME is used, and its trailing slash does not
    // double: "/c/" gives "/c/autostart". Unset, empty or relative values all fall back under
    // HOME.
    void folders_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("stateFile");
        QTest::addColumn<QString>("autostartFolder");
        QTest::newRow("XDG folders set")
            << QStringList{"HOME=/home/u", "XDG_STATE_HOME=/s", "XDG_CONFIG_HOME=/c/"}
            << "/s/marovi/window.json"
            << "/c/autostart";
        QTest::newRow("unset: under HOME")
            << QStringList{"HOME=/home/u"} << "/home/u/.local/state/marovi/window.json"
            << "/home/u/.config/autostart";
        QTest::newRow("empty: under HOME")
            << QStringList{"HOME=/home/u", "XDG_STATE_HOME=", "XDG_CONFIG_HOME="}
            << "/home/u/.local/state/marovi/window.json"
            << "/home/u/.config/autostart";
        QTest::newRow("relative: under HOME")
            << QStringList{"HOME=/home/u", "XDG_STATE_HOME=state", "XDG_CONFIG_HOME=./c"}
            << "/home/u/.local/state/marovi/window.json"
            << "/home/u/.config/autostart";
    }

    void folders()
    {
        QFETCH(QStringList, environment);
        QFETCH(QString, stateFile);
        QFETCH(QString, autostartFolder);
        // The leading :: picks the file's helper rather than the QStringList that QFETCH just
        // declared under the same name.
        const QProcessEnvironment env = ::environment(environment);
        QCOMPARE(WindowStateFile::defaultPath(env), stateFile);
        QCOMPARE(AutostartEntry::defaultFolder(env), autostartFolder);
    }

    // Negative places, as on a screen left of the primary one, must survive. The Wayland row saves
    // no place at all.
    void stateRoundTrip_data()
    {
        QTest::addColumn<WindowState>("saved");
        QTest::newRow("placed") << state({1015, 610}, QPoint(120, 80), false);
        QTest::newRow("maximized") << state({1200, 700}, QPoint(0, 0), true);
        QTest::newRow("left of the primary screen")
            << state({1015, 610}, QPoint(-1900, -20), false);
        QTest::newRow("no place known (Wayland)") << state({1300, 900}, std::nullopt, true);
    }

    // Written in folders that do not exist yet, created for the owner only;
    // read back as written.
    void stateRoundTrip()
    {
        QFETCH(WindowState, saved);
        QTemporaryDir home;
        const QString path = home.filePath(QStringLiteral("state/marovi/window.json"));
        const WindowStateFile file(path);
        // Before any write the file is missing, and reading it gives no state rather than a
        // default.
        QVERIFY(!file.read());
        QVERIFY(file.write(saved));
        QCOMPARE(modeOf(home.filePath(QStringLiteral("state"))), mode_t(0700));
        QCOMPARE(modeOf(home.filePath(QStringLiteral("state/marovi"))), mode_t(0700));
        QCOMPARE(modeOf(path), mode_t(0600));
        // Read back through the same object, so the JSON written must pass the reader's own
        // checks.
        const std::optional<WindowState> read = file.read();
        QVERIFY(read);
        QCOMPARE(read->size, saved.size);
        QCOMPARE(read->position, saved.position);
        QCOMPARE(read->maximized, saved.maximized);
        // Nothing left beside it.
        QCOMPARE(test::tree(home.filePath(QStringLiteral("state/marovi"))), QStringList{path});
    }

    // A place needs both x and y, each within 16 bits; otherwise only the place is dropped and the
    // size is kept. A missing, zero, negative, huge, fractional or textual size, anything that is
    // not a JSON object, and an over-long file all give no state.
    void stateFileContents_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<std::optional<WindowState>>("expected");
        QTest::newRow("all")
            << QByteArray("{\"width\":900,\"height\":700,\"x\":-5,\"y\":30,\"maximized\":true}")
            << std::optional(state({900, 700}, QPoint(-5, 30), true));
        // Only x is present: the size is kept, the place is none and maximized defaults to false.
        QTest::newRow("a place in half: none")
            << QByteArray("{\"width\":900,\"height\":700,\"x\":10}")
            << std::optional(state({900, 700}, std::nullopt, false));
        QTest::newRow("a place beyond 16 bits: none")
            << QByteArray("{\"width\":900,\"height\":700,\"x\":40000,\"y\":0}")
            << std::optional(state({900, 700}, std::nullopt, false));
        QTest::newRow("no size") << QByteArray("{\"x\":1,\"y\":2}") << std::optional<WindowState>();
        QTest::newRow("zero width")
            << QByteArray("{\"width\":0,\"height\":700}") << std::optional<WindowState>();
        QTest::newRow("negative height")
            << QByteArray("{\"width\":900,\"height\":-1}") << std::optional<WindowState>();
        QTest::newRow("huge width")
            << QByteArray("{\"width\":1e12,\"height\":700}") << std::optional<WindowState>();
        QTest::newRow("fractional size")
            << QByteArray("{\"width\":900.5,\"height\":700}") << std::optional<WindowState>();
        QTest::newRow("size as text")
            << QByteArray("{\"width\":\"900\",\"height\":\"700\"}") << std::optional<WindowState>();
        QTest::newRow("not JSON") << QByteArray("width=900\nheight=700\n")
                                  << std::optional<WindowState>();
        QTest::newRow("an array") << QByteArray("[900,700]") << std::optional<WindowState>();
        QTest::newRow("empty") << QByteArray() << std::optional<WindowState>();
        // Valid JSON holding a valid size, refused on length alone.
        QTest::newRow("too long to be ours")
            << QByteArray("{\"width\":900,\"height\":700,\"pad\":\"" + QByteArray(5000, 'a') +
                          "\"}")
            << std::optional<WindowState>();
    }

    void stateFileContents()
    {
        QFETCH(QByteArray, contents);
        QFETCH(std::optional<WindowState>, expected);
        QTemporaryDir home;
        const QString path = home.filePath(QStringLiteral("window.json"));
        QVERIFY(writeBytes(path, contents));
        const std::optional<WindowState> read = WindowStateFile(path).read();
        // Presence must agree first; fields are compared only when a state is expected, since
        // dereferencing an empty optional is undefined.
        QCOMPARE(bool(read), bool(expected));
        if (expected) {
            QCOMPARE(read->size, expected->size);
            QCOMPARE(read->position, expected->position);
            QCOMPARE(read->maximized, expected->maximized);
        }
    }

    // A folder at the file's name makes both read and write fail. The folder is left where it is,
    // not removed to make room.
    void stateFileThatIsAFolder()
    {
        QTemporaryDir home;
        const QString path = home.filePath(QStringLiteral("window.json"));
        QVERIFY(QDir().mkdir(path));
        const WindowStateFile file(path);
        QVERIFY(!file.read());
        QVERIFY(!file.write(state({900, 700}, std::nullopt, false)));
        QVERIFY(QFileInfo(path).isDir());
    }

    // A link at the file's name, or at the entry's, is replaced: the file it
    // points to is neither written nor read into the new one.
    void linksAreReplacedNotFollowed_data()
    {
        QTest::addColumn<bool>("autostart");
        QTest::newRow("state file") << false;
        QTest::newRow("autostart entry") << true;
    }

    void linksAreReplacedNotFollowed()
    {
        QFETCH(bool, autostart);
        QTemporaryDir home;
        const QString victim = home.filePath(QStringLiteral("victim"));
        QVERIFY(writeBytes(victim, "keep me\n"));
        QVERIFY(QDir().mkdir(home.filePath(QStringLiteral("folder"))));
        const QString name = home.filePath(autostart ? QStringLiteral("folder/marovi.desktop")
                                                     : QStringLiteral("folder/window.json"));
        // Plants a symlink at the exact name to be written, pointing at the victim.
        QVERIFY(QFile::link(victim, name));

        if (autostart) {
            AutostartEntry entry(home.filePath(QStringLiteral("folder")));
            // The link already counts as an existing entry before the write.
            QVERIFY(entry.exists());
            QVERIFY(entry.write(QStringLiteral("/opt/marovi/marovi"), QStringLiteral("Marovi")));
        } else {
            QVERIFY(WindowStateFile(name).write(state({900, 700}, QPoint(1, 2), false)));
        }
        // The victim keeps its contents, so the write never went through the link.
        QCOMPARE(readBytes(victim), QByteArray("keep me\n"));
        // The name now holds a regular file of its own in place of the link.
        QVERIFY(!QFileInfo(name).isSymLink());
        QVERIFY(QFileInfo(name).isFile());
    }

    // The program is always put in double quotes. Inside them, each quote, backtick, dollar and
    // backslash gets a backslash, and then every backslash is doubled again for the string value;
    // percent is doubled. A line break, a tab, a relative path or an empty program gives an empty
    // result, meaning no Exec value can be made.
    void execValue_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/lib/marovi/marovi"
                               << "\"/usr/lib/marovi/marovi\"";
        QTest::newRow("blank") << "/home/u/my apps/marovi"
                               << "\"/home/u/my apps/marovi\"";
        // Worked through: the quote in /a"b becomes \" after quoting, then \\" once the backslash
        // is doubled. The C++ literal writes those two backslashes as four.
        QTest::newRow("quote, backtick, dollar") << "/a\"b`c$d/marovi"
                                                 << "\"/a\\\\\"b\\\\`c\\\\$d/marovi\"";
        // \ is escaped for the quoting, then each backslash again for the
        // string value: four in the file.
        QTest::newRow("backslash") << "/a\\b/marovi"
                                   << "\"/a\\\\\\\\b/marovi\"";
        QTest::newRow("percent, as field codes begin") << "/a%fb/marovi"
                                                       << "\"/a%%fb/marovi\"";
        QTest::newRow("Chinese") << "/home/用户/marovi"
                                 << "\"/home/用户/marovi\"";
        QTest::newRow("line break: none") << "/a\nb/marovi"
                                          << "";
        QTest::newRow("tab: none") << "/a\tb/marovi"
                                   << "";
        QTest::newRow("relative: none") << "build/marovi"
                                        << "";
        QTest::newRow("empty: none") << ""
                                     << "";
    }

    void execValue()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QCOMPARE(desktopExecValue(program), exec);
    }

    // Written in a folder that does not exist yet, read by the desktop's own
    // validator, and removed.
    void autostartEntryWrittenAndRemoved_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("plain") << "/usr/lib/marovi/marovi";
        QTest::newRow("odd characters") << "/home/u/a \"b\" $c\\d 50%/marovi";
    }

    void autostartEntryWrittenAndRemoved()
    {
        QFETCH(QString, program);
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("config/autostart"));
        const AutostartEntry entry(folder);
        // The entry's name inside the folder is fixed; only the folder comes from the constructor.
        QCOMPARE(entry.path(), folder + QStringLiteral("/marovi.desktop"));
        QVERIFY(!entry.exists());
        // Removing an entry that does not exist still succeeds.
        QVERIFY(entry.remove());

        // The name carries a line break followed by something shaped like a second key.
        QVERIFY(entry.write(program, QStringLiteral("Marovi\nX=1")));
        QVERIFY(entry.exists());
        // The written entry is readable by all and writable only by the owner.
        QCOMPARE(modeOf(entry.path()), mode_t(0644));
        const QString text = QString::fromUtf8(readBytes(entry.path()));
        // SkipEmptyParts drops the blank lines, so lines.value(0) is the first line that has text.
        const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), QStringLiteral("[Desktop Entry]"));
        QVERIFY(lines.contains(QStringLiteral("Type=Application")));
        QVERIFY(lines.contains(QStringLiteral("Exec=") + desktopExecValue(program)));
        // The name stays on its own line.
        QVERIFY(lines.contains(QStringLiteral("Name=MaroviX=1")));
        QCOMPARE(test::tree(folder), QStringList{entry.path()});

        // The validator runs only where it is installed; without it this part passes untested. An
        // "error" in its output fails even when it exits 0.
        const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
        if (!validator.isEmpty()) {
            QProcess validate;
            validate.start(validator, {entry.path()});
            QVERIFY(validate.waitForFinished(30000));
            const QByteArray said =
                validate.readAllStandardOutput() + validate.readAllStandardError();
            QVERIFY2(validate.exitCode() == 0 && !said.contains("error"), said.constData());
        }

        // Written again: replaced, one entry.
        QVERIFY(entry.write(program, QStringLiteral("Marovi")));
        // No temporary or backup file is left beside the replaced entry.
        QCOMPARE(test::tree(folder), QStringList{entry.path()});

        QVERIFY(entry.remove());
        QVERIFY(!entry.exists());
        // The folder itself stays behind, empty.
        QVERIFY(test::tree(folder).isEmpty());
    }

    // A relative program and one with a line break are both refused, and no entry is left behind.
    void autostartEntryRefusesWhatItCannotName()
    {
        QTemporaryDir home;
        const AutostartEntry entry(home.filePath(QStringLiteral("autostart")));
        QVERIFY(!entry.write(QStringLiteral("marovi"), QStringLiteral("Marovi")));
        QVERIFY(!entry.write(QStringLiteral("/a\nb"), QStringLiteral("Marovi")));
        QVERIFY(!entry.exists());
    }
};

// Runs under a QCoreApplication: nothing in these tests needs a display.
QTEST_GUILESS_MAIN(DesktopFilesTest)
#include "tst_desktopfiles.moc"
