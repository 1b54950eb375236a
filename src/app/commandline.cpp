/*
 * Reads the program's own options with QCommandLineParser before any application object exists,
 * and runs every action but the client. readCommandLine drops the browser's arguments and collects
 * the help, version and two export options. It then decides whether unknown single-dash options
 * are left to the application object. runCommand dispatches the result, handing the export actions
 * to runExportCommand. The same Options set and describe() feed both parsing and the help text, so
 * the two always agree.
 */
#include "app/commandline.h"

#include "app/exportcommand.h"
#include "constants.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <optional>

namespace marovi {

namespace {

const QString kBrowserArguments = QStringLiteral("--webEngineArgs");

struct Options {
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Show this help and exit.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Show the version and exit.")};
    QCommandLineOption printExport{
        QStringLiteral("print-export"),
        QStringLiteral("Write the running client's export text once to standard output.")};
    QCommandLineOption followExport{
        QStringLiteral("follow-export"),
        QStringLiteral("Write the running client's export text, then each new text, each "
                       "ended by a NUL byte, until the client ends.")};
};

void describe(QCommandLineParser &parser, const Options &options)
{
    parser.setApplicationDescription(QStringLiteral(
        "Lottery plan client. Without options it opens its window; the export options read "
        "the running client's export over the session bus, without a window."));
    // -platform and the like are Qt's own options, not runs of letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions({options.help, options.version, options.printExport, options.followExport});
}

CommandLine invalid(const QString &error)
{
    // The error comes first, then a pointer to --help; runCommand prints this to standard error
    // and exits with 1.
    return {CommandLine::Invalid, QStringLiteral("marovi: %1\nTry 'marovi --help'.").arg(error)};
}

// The help text: usage and options.
QString commandLineHelp()
{
    Options options;
    QCommandLineParser parser;
    describe(parser, options);
    return parser.helpText();
}

} // namespace

QStringList argumentsOf(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

CommandLine readCommandLine(const QStringList &arguments, bool strict)
{
    QStringList own = arguments;
    // Everything from the marker on is dropped, the marker included: {prog, -x, --webEngineArgs,
    // --foo} is parsed as {prog, -x}.
    if (const qsizetype browser = own.indexOf(kBrowserArguments); browser >= 0)
        own.erase(own.begin() + browser, own.end());

    Options options;
    QCommandLineParser parser;
    describe(parser, options);
    // A failed parse is not reported yet, since the check below may still leave the arguments to
    // the application object.
    const bool parsed = parser.parse(own);

    // Every action asked for is collected, so that asking for two is rejected below instead of one
    // of them winning.
    QList<CommandLine::Action> asked;
    if (parser.isSet(options.help))
        asked << CommandLine::ShowHelp;
    if (parser.isSet(options.version))
        asked << CommandLine::ShowVersion;
    if (parser.isSet(options.printExport))
        asked << CommandLine::PrintExport;
    if (parser.isSet(options.followExport))
        asked << CommandLine::FollowExport;

    // The application object's own options are known only to it: before it
    // exists, an unknown option with a single dash may be one of them.
    bool leftForQt = false;
    if (!strict && asked.isEmpty()) {
        // Leaving starts true only when some option is unknown, and any word starting with two
        // dashes before a lone "--" cancels it. For example, {prog, -platform, xcb} is left alone,
        // while {prog, -platform, xcb, --bogus} falls through to the parse error.
        leftForQt = !parser.unknownOptionNames().isEmpty();
        for (const QString &argument : own.mid(1)) {
            if (argument == QLatin1String("--"))
                break;
            if (argument.startsWith(QLatin1String("--")))
                leftForQt = false;
        }
    }
    // A default CommandLine means RunClient, so the unknown options and the words after them go
    // unreported here.
    if (leftForQt)
        return {};
    if (!parsed)
        return invalid(parser.errorText());
    // A lone word not taken by any option, such as "xcb" in strict mode, is reported by its first
    // occurrence.
    if (!parser.positionalArguments().isEmpty())
        return invalid(QStringLiteral("unexpected argument '%1'")
                           .arg(parser.positionalArguments().constFirst()));
    if (asked.size() > 1)
        return invalid(QStringLiteral("give only one of --help, --version, --print-export and "
                                      "--follow-export"));
    // With exactly one action asked for, that action; with none, RunClient.
    return asked.isEmpty() ? CommandLine{} : CommandLine{asked.constFirst(), {}};
}

int runCommand(const CommandLine &commandLine, int argc, char **argv)
{
    switch (commandLine.action) {
    case CommandLine::PrintExport:
        return runExportCommand(ExportCommand::Print, argc, argv);
    case CommandLine::FollowExport:
        return runExportCommand(ExportCommand::Follow, argc, argv);
    case CommandLine::Invalid:
        std::fprintf(stderr, "%s\n", commandLine.error.toLocal8Bit().constData());
        return 1;
    case CommandLine::ShowVersion:
        std::printf("marovi %s\n", kPackageVersion);
        return 0;
    case CommandLine::ShowHelp: {
        // The usage line names the program as it was started.
        std::optional<QCoreApplication> app;
        if (!QCoreApplication::instance())
            app.emplace(argc, argv);
        std::fputs(commandLineHelp().toLocal8Bit().constData(), stdout);
        return 0;
    }
    // RunClient is not run here; it falls out of the switch to status 1.
    case CommandLine::RunClient:
        break;
    }
    return 1;
}

} // namespace marovi
