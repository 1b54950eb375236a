// The settings file against the outside world: a writer killed at any moment
// leaves a whole file with every key, changes made by other programs are
// seen at the next read, and another user who can put names in the folder
// cannot steer a save anywhere else.
#include "settings/ini.h"
#include "text/codepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace marovi::ini;

namespace {

const QByteArray kStart = "[daili]\ncode=abc\n"
                          "[vip_user_info]\nlogin_user= 用户 \nlogin_pass=p#1\n"
                          "[s]\nk0=v-init\nk1=v-init\nk2=v-init\nk3=v-init\nk4=v-init\n";

// The write number a value was written by, or -1 for the first value; -2
// when the value is not one the writer makes whole.
// Runs a shell command as another user (nobody); false when that cannot be
// done here.
bool runAsAnotherUser(const QString &command)
{
    QProcess process;
    process.start(QStringLiteral("setpriv"),
                  {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                   QStringLiteral("--clear-groups"), QStringLiteral("/bin/sh"),
                   QStringLiteral("-c"), command});
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit;
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int writeNumber(const QString &value)
{
    if (value == QLatin1String("v-init"))
        return -1;
    static const QRegularExpression form(QStringLiteral("^v(\\d+)-(x*)$"));
    const QRegularExpressionMatch match = form.match(value);
    if (!match.hasMatch())
        return -2;
    const int number = match.captured(1).toInt();
    return match.capturedLength(2) == (number * 7) % 300 ? number : -2;
}

} // namespace

class IniRobustnessTest : public QObject
{
    Q_OBJECT

private slots:
    // The saved login is not lost when the file may be written but its
    // folder takes no new file (the atomic replace needs one): the file is
    // written in place instead.
    // A file with another name as well is not written in place: that name
    // could be another file of the user's that someone linked there.
    void writtenInPlaceWhenTheFolderRefusesNewFiles_data()
    {
        QTest::addColumn<bool>("secondName");
        QTest::newRow("the file alone") << false;
        QTest::newRow("a file with a second name") << true;
    }

    void writtenInPlaceWhenTheFolderRefusesNewFiles()
    {
        QFETCH(bool, secondName);
        QTemporaryDir top;
        const QString folder = top.filePath(QStringLiteral("cfg"));
        QVERIFY(QDir().mkdir(folder));
        const QString file = folder + QStringLiteral("/cfg.ini");
        {
            QFile start(file);
            QVERIFY(start.open(QIODevice::WriteOnly));
            start.write("[s]\nk0=old\n");
        }
        const QString other = top.filePath(QStringLiteral("other"));
        if (secondName)
            QVERIFY(::link(QFile::encodeName(file).constData(),
                           QFile::encodeName(other).constData()) == 0);
        QProcess writer;
        if (::geteuid() == 0) {
            // The superuser writes any folder: the writer runs as nobody,
            // who owns the file but not its folder.
            const QByteArray topPath = QFile::encodeName(top.path());
            QVERIFY(::chmod(topPath.constData(), 0755) == 0);
            QVERIFY(::chown(QFile::encodeName(file).constData(), 65534, 65534) == 0);
            writer.start(QStringLiteral("setpriv"),
                         {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                          QStringLiteral("--clear-groups"), QStringLiteral(INI_WRITER), file,
                          QStringLiteral("0"), QStringLiteral("1")});
        } else {
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
            writer.start(QStringLiteral(INI_WRITER),
                         {file, QStringLiteral("0"), QStringLiteral("1")});
        }
        QVERIFY(writer.waitForFinished(10000));
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        QCOMPARE(writer.exitCode(), secondName ? 1 : 0);
        QCOMPARE(marovi::ini::readValue(QStringLiteral("s"), QStringLiteral("k0"), file),
                 secondName ? QStringLiteral("old") : QStringLiteral("v0-"));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("cfg.ini")});
    }

    void writerKilledAtRandomLeavesAWholeFile()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("cfg.ini"));
        {
            QFile start(file);
            QVERIFY(start.open(QIODevice::WriteOnly));
            start.write(marovi::toAnsi(QString::fromUtf8(kStart)));
        }
        constexpr int kWrites = 1000;
        int done = 0;
        int kills = 0;
        while (done < kWrites) {
            QProcess writer;
            writer.start(QStringLiteral(INI_WRITER),
                         {file, QString::number(done), QString::number(kWrites - done)});
            QVERIFY(writer.waitForStarted());
            // Once it is writing, at a random moment.
            writer.waitForReadyRead(10000);
            QTest::qWait(QRandomGenerator::global()->bounded(0, 15));
            // Through QProcess: a writer that has already finished has no
            // process id, and kill(0) would hit this whole process group.
            writer.kill();
            QVERIFY(writer.state() == QProcess::NotRunning || writer.waitForFinished());
            if (writer.exitStatus() == QProcess::CrashExit)
                ++kills;
            else
                QCOMPARE(writer.exitCode(), 0);
            const QList<QByteArray> lines = writer.readAllStandardOutput().split('\n');
            for (const QByteArray &line : lines) {
                if (!line.isEmpty())
                    done = std::max(done, line.toInt() + 1);
            }

            QFile check(file);
            QVERIFY(check.open(QIODevice::ReadOnly));
            const QByteArray bytes = check.readAll();
            QVERIFY2(bytes.endsWith('\n'), bytes.right(40).constData());
            QCOMPARE(readValue(QStringLiteral("daili"), QStringLiteral("code"), file),
                     QStringLiteral("abc"));
            QCOMPARE(readValue(QStringLiteral("vip_user_info"), QStringLiteral("login_user"), file),
                     QStringLiteral("用户"));
            QCOMPARE(readValue(QStringLiteral("vip_user_info"), QStringLiteral("login_pass"), file),
                     QStringLiteral("p#1"));
            for (int key = 0; key < 5; ++key) {
                const QString value =
                    readValue(QStringLiteral("s"), QStringLiteral("k%1").arg(key), file);
                const int number = writeNumber(value);
                QVERIFY2(number != -2, qPrintable(value.left(40)));
                // The last write reported is in the file.
                const int last = done - 1;
                if (last >= 0 && last % 5 == key)
                    QVERIFY2(number >= last,
                             qPrintable(QStringLiteral("%1 < %2").arg(number).arg(last)));
            }
        }
        QVERIFY(kills > 0);
        qInfo("%d writes, writer killed %d times; files left beside: %lld", kWrites, kills,
              qlonglong(QDir(folder.path()).entryList(QDir::Files).size() - 1));
    }

    // The application folder and its cfg/ are open to everyone (cfg/ is
    // sticky, so it is still used); another user acts at one step of a save:
    // a link to the victim's file put in place of cfg.ini, or cfg/ itself
    // moved away and replaced by a link to the victim's folder. Whatever
    // the save reports, the victim's files stay as they were, and a save
    // that succeeds lands in the folder it opened.
    void anotherUserCannotSteerASave_data()
    {
        QTest::addColumn<int>("step"); // -1: before the save
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<QString>("attack");
        const QList<QPair<int, const char *>> steps = {
            {-1, "before the save"},
            {int(WriteStep::FolderOpened), "folder opened"},
            {int(WriteStep::FileOpened), "file opened"},
            {int(WriteStep::TemporaryWritten), "temporary file written"},
            {int(WriteStep::Replaced), "replaced"}};
        for (const auto &[step, stepName] : steps) {
            for (const bool exists : {true, false}) {
                for (const char *attack : {"link over the file", "folder swapped for a link"}) {
                    QTest::addRow("%s, %s, %s", stepName, exists ? "file" : "no file", attack)
                        << step << exists << QString::fromLatin1(attack);
                }
            }
        }
    }

    void anotherUserCannotSteerASave()
    {
        QFETCH(int, step);
        QFETCH(bool, fileExists);
        QFETCH(QString, attack);
        if (::geteuid() != 0)
            QSKIP("acting as a second user needs the superuser (setpriv to nobody)");
        QTemporaryDir top;
        QVERIFY(::chmod(QFile::encodeName(top.path()).constData(), 0755) == 0);
        const QString app = top.filePath(QStringLiteral("app"));
        const QString cfg = app + QStringLiteral("/cfg");
        const QString victim = top.filePath(QStringLiteral("victim"));
        QVERIFY(QDir().mkpath(cfg) && QDir().mkpath(victim));
        QVERIFY(::chmod(QFile::encodeName(app).constData(), 0777) == 0);
        QVERIFY(::chmod(QFile::encodeName(cfg).constData(), 01777) == 0);
        const QByteArray shell = "echo victim\n";
        for (const QString &name : {QStringLiteral("bashrc"), QStringLiteral("cfg.ini")}) {
            QFile file(victim + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(shell);
        }
        const QString file = cfg + QStringLiteral("/cfg.ini");
        if (fileExists) {
            QFile start(file);
            QVERIFY(start.open(QIODevice::WriteOnly));
            start.write("[daili]\ncode=abc\n");
        }
        QVERIFY(runAsAnotherUser(QStringLiteral("true")));

        const QString command =
            attack == QLatin1String("link over the file")
                ? QStringLiteral("ln -s '%1/bashrc' '%2/x' && mv -fT '%2/x' '%2/cfg.ini'")
                      .arg(victim, cfg)
                : QStringLiteral("mv '%2' '%2.away' && ln -s '%1' '%2'").arg(victim, cfg);
        bool attacked = false;
        const auto act = [&] {
            attacked = true;
            runAsAnotherUser(command);
        };
        if (step < 0)
            act();
        const bool linkBefore = QFileInfo(file).isSymLink();
        WriteOptions options;
        options.afterStep = [&](WriteStep done) {
            if (!attacked && int(done) == step)
                act();
        };
        const bool written = writeValues(QStringLiteral("vip_user_info"),
                                         {{QStringLiteral("login_user"), QStringLiteral("me")},
                                          {QStringLiteral("login_pass"), QStringLiteral("secret")}},
                                         file, options);
        QVERIFY(attacked);

        for (const QString &name : {QStringLiteral("bashrc"), QStringLiteral("cfg.ini")})
            QCOMPARE(readBytes(victim + QLatin1Char('/') + name), shell);
        QCOMPARE(QDir(victim).entryList(QDir::Files | QDir::Hidden).size(), 2);
        // A save that succeeded is in the folder it opened, wherever that
        // folder has been moved since.
        if (written) {
            const QString moved = cfg + QStringLiteral(".away/cfg.ini");
            const QString saved = QFileInfo::exists(moved) ? moved : file;
            QVERIFY(!QFileInfo(saved).isSymLink());
            QCOMPARE(
                readValue(QStringLiteral("vip_user_info"), QStringLiteral("login_pass"), saved),
                QStringLiteral("secret"));
            QCOMPARE(QFileInfo(saved).ownerId(), ::geteuid());
        }
        // A link in place before the save leaves no save at all.
        if (linkBefore)
            QVERIFY(!written);
    }

    void changesByOtherProgramsAreSeen_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("expected");
        QTest::newRow("rewritten in place") << "printf '[s]\\nk=new\\n' > \"$0\""
                                            << "s"
                                            << "new";
        QTest::newRow("replaced by rename")
            << "printf '[S]\\r\\nK = new\\r\\n' > \"$0.tmp\" && mv \"$0.tmp\" \"$0\""
            << "s"
            << "new";
        QTest::newRow("section added") << "printf '[t]\\nk=added\\n' >> \"$0\""
                                       << "t"
                                       << "added";
        QTest::newRow("removed") << "rm \"$0\""
                                 << "s"
                                 << "";
    }

    void changesByOtherProgramsAreSeen()
    {
        QFETCH(QString, command);
        QFETCH(QString, section);
        QFETCH(QString, expected);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("cfg.ini"));
        const QString key = QStringLiteral("k");
        QCOMPARE(writeValue(QStringLiteral("s"), key, QStringLiteral("old"), file), 1);
        QCOMPARE(readValue(section, key, file),
                 section == QLatin1String("s") ? QStringLiteral("old") : QString());
        QCOMPARE(
            QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command, file}), 0);
        QCOMPARE(readValue(section, key, file), expected);
    }
};

QTEST_GUILESS_MAIN(IniRobustnessTest)
#include "tst_inirobust.moc"
