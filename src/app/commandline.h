// The program's command line: --help, --version and the export commands,
// read before anything asks for a window system, so that those run without
// a display; without them the client starts.
#pragma once

#include <QString>
#include <QStringList>

namespace marovi {

struct CommandLine {
    enum Action { RunClient, ShowHelp, ShowVersion, PrintExport, FollowExport, Invalid };
    Action action = RunClient;
    // Invalid: what is wrong, for standard error.
    QString error;
};

// The arguments as Qt gives them, before an application object exists.
QStringList argumentsOf(int argc, char **argv);

// Reads arguments, the program's name first. Whatever follows
// --webEngineArgs belongs to the embedded browser and is not read.
// Before the application object exists (strict false), options written
// with a single dash that are not the program's own, such as -platform or
// -style, are left for that object with the words after them, unless an
// option of the program's own is given too; an unknown option written
// with two dashes, or a word of its own, is invalid at once. Strict, on
// the arguments the application object left, anything unknown is invalid.
CommandLine readCommandLine(const QStringList &arguments, bool strict);

// Runs every action but RunClient to its end without a window (the help,
// the version, an export command, or the complaint about the command
// line); the process's exit status.
int runCommand(const CommandLine &commandLine, int argc, char **argv);

} // namespace marovi
