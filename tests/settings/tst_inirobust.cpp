// The settings file against the outside world: a writer killed at any moment
// leaves a whole file with every key, and changes made by other programs are
// seen at the next read.
#include "settings/ini.h"
#include "text/codepage.h"

#include <QDir>
#include <QFile>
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
    void writtenInPlaceWhenTheFolderRefusesNewFiles()
    {
        QTemporaryDir top;
        const QString folder = top.filePath(QStringLiteral("cfg"));
        QVERIFY(QDir().mkdir(folder));
        const QString file = folder + QStringLiteral("/cfg.ini");
        {
            QFile start(file);
            QVERIFY(start.open(QIODevice::WriteOnly));
            start.write("[s]\nk0=old\n");
        }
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
        QCOMPARE(writer.exitCode(), 0);
        QCOMPARE(marovi::ini::readValue(QStringLiteral("s"), QStringLiteral("k0"), file),
                 QStringLiteral("v0-"));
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
