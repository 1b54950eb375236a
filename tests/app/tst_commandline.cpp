// The command line: what each form asks for, and that the commands which
// need no window answer without a display, before any window system is
// asked for.
#include "app/commandline.h"
#include "constants.h"

#include <QProcess>
#include <QTest>

using namespace marovi;

// Registering CommandLine::Action as a metatype is what lets the data table below hold it in a
// column and lets QFETCH read it back.
Q_DECLARE_METATYPE(marovi::CommandLine::Action)

class CommandLineTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the full argument list, whether the parse is strict, the action expected, and
    // a fragment the error must contain when that action is Invalid.
    void readsTheArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("strict");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<QString>("error");
        // The helper puts "marovi" in front as the program name, so each row lists only what a
        // user would type; the error fragment defaults to empty and is only checked for Invalid
        // rows.
        const auto row = [](const char *name, const QStringList &arguments, bool strict,
                            CommandLine::Action action, const QString &error = {}) {
            QTest::newRow(name) << (QStringList{QStringLiteral("marovi")} + arguments) << strict
                                << action << error;
        };
        row("nothing", {}, false, CommandLine::RunClient);
        row("--help", {"--help"}, false, CommandLine::ShowHelp);
        row("-h", {"-h"}, false, CommandLine::ShowHelp);
        row("--version", {"--version"}, false, CommandLine::ShowVersion);
        row("-v", {"-v"}, false, CommandLine::ShowVersion);
        row("--print-export", {"--print-export"}, false, CommandLine::PrintExport);
        row("--follow-export", {"--follow-export"}, false, CommandLine::FollowExport);
        // Two commands in one call are refused outright rather than one of them winning.
        row("two commands", {"--print-export", "--follow-export"}, false, CommandLine::Invalid,
            "give only one");
        row("unknown long option", {"--print-exprot"}, false, CommandLine::Invalid,
            "Unknown option 'print-exprot'");
        row("a word", {"foo"}, false, CommandLine::Invalid, "unexpected argument 'foo'");
        // A value attached to a flag is refused; the row only asks that the message mention
        // "version", leaving the exact wording free.
        row("an option with a value", {"--version=2"}, false, CommandLine::Invalid, "version");
        // Qt's own options, known only to the application object.
        row("-platform", {"-platform", "offscreen"}, false, CommandLine::RunClient);
        // In the non-strict parse Qt's switches pass whether they take a value, like -platform, or
        // not, like -reverse.
        row("-reverse", {"-reverse"}, false, CommandLine::RunClient);
        // As soon as one of our own commands is present, a Qt switch is no longer let through, and
        // the error names it.
        row("Qt's option and ours", {"-platform", "offscreen", "--print-export"}, false,
            CommandLine::Invalid, "Unknown option 'platform'");
        // Only "Unknown option" is required here, so the row does not fix which of the two
        // switches is reported.
        row("Qt's option and an unknown", {"-style", "x", "--bogus"}, false, CommandLine::Invalid,
            "Unknown option");
        // What the application object left.
        row("left over, single dash", {"-bogus"}, true, CommandLine::Invalid,
            "Unknown option 'bogus'");
        // A strict parse still refuses a bare word, just as the non-strict one does.
        row("left over, a word", {"x"}, true, CommandLine::Invalid, "unexpected argument 'x'");
        // The embedded browser's own switches.
        row("browser switches", {"--webEngineArgs", "--no-sandbox", "x"}, true,
            CommandLine::RunClient);
        // Everything after --webEngineArgs is left alone, even "--x", so --version still decides
        // the action.
        row("browser switches after ours", {"--version", "--webEngineArgs", "--x"}, false,
            CommandLine::ShowVersion);
    }
    void readsTheArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, strict);
        QFETCH(CommandLine::Action, action);
        QFETCH(QString, error);
        const CommandLine commandLine = readCommandLine(arguments, strict);
        QCOMPARE(commandLine.action, action);
        // Every refusal must start with the "marovi: " prefix and contain the row's fragment,
        // while any accepted command line must carry no error text at all.
        if (action == CommandLine::Invalid) {
            QVERIFY2(commandLine.error.startsWith(QLatin1String("marovi: ")),
                     qPrintable(commandLine.error));
            QVERIFY2(commandLine.error.contains(error), qPrintable(commandLine.error));
        } else {
            QVERIFY(commandLine.error.isEmpty());
        }
    }

    // The program itself, with no display and no platform chosen: it
    // answers at once instead of asking for a window system.
    void answersWithoutADisplay_data()
    {
        // Each row gives the arguments, the exit status, a fragment expected on standard output
        // and one expected on standard error.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // Help only has to mention --follow-export somewhere in its output.
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "--follow-export"
                                << "";
        // The version line is built from kPackageVersion, so it follows the package version
        // without the test being edited.
        QTest::newRow("--version")
            << QStringList{"--version"} << 0
            << QStringLiteral("marovi %1\n").arg(QString::fromLatin1(kPackageVersion)) << "";
        QTest::newRow("unknown option") << QStringList{"--bogus"} << 1 << ""
                                        << "marovi: Unknown option 'bogus'";
        // Left for Qt, which takes -platform and leaves -bogus.
        QTest::newRow("left over by Qt")
            << QStringList{"-platform", "offscreen", "-bogus"} << 1 << ""
            << "marovi: Unknown option 'bogus'";
    }
    // Any attempt to reach a window system before answering shows up here as a wrong status, a
    // crash or stray error output.
    void answersWithoutADisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // Removing DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM from the inherited environment
        // leaves the child no window system to find.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(MAROVI_BINARY), arguments);
        // waitForFinished returns false after 20 s, failing the test rather than hanging it.
        QVERIFY(program.waitForFinished(20000));
        const QString printed = QString::fromLocal8Bit(program.readAllStandardOutput());
        const QString complained = QString::fromLocal8Bit(program.readAllStandardError());
        // A crash shows up as CrashExit here, before the exit code is compared.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), status);
        // On success standard error stays silent; on failure standard output stays empty, so
        // nothing lands on the wrong stream.
        if (status == 0) {
            QVERIFY2(complained.isEmpty(), qPrintable(complained));
            QVERIFY2(printed.contains(out), qPrintable(printed));
        } else {
            QVERIFY2(printed.isEmpty(), qPrintable(printed));
            QVERIFY2(complained.contains(err), qPrintable(complained));
        }
    }
};

// QTEST_GUILESS_MAIN builds only a QCoreApplication, so the test itself needs no display either.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
