#include "app/startupscript.h"

#include "settings/ownership.h"

#include <QFileInfo>
#include <QProcess>

namespace marovi {

void runStartupScript(const QString &appFolder, const QProcessEnvironment &environment)
{
    const QString path = appFolder + QStringLiteral("/cfg/reg.sh");
    if (!QFileInfo(path).isFile())
        return;
    // It runs as the user: only a script that no one else could have put
    // or changed there, started by the path that was checked.
    const QString script = pathOthersCannotChange(path);
    if (script.isEmpty()) {
        qWarning("marovi: %s is not run: another user could have changed it", qPrintable(path));
        return;
    }
    QProcess process;
    if (QFileInfo(QStringLiteral("/usr/bin/setsid")).isExecutable()) {
        process.setProgram(QStringLiteral("/usr/bin/setsid"));
        process.setArguments({QStringLiteral("/bin/sh"), script});
    } else {
        process.setProgram(QStringLiteral("/bin/sh"));
        process.setArguments({script});
    }
    process.setWorkingDirectory(appFolder);
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.startDetached();
}

} // namespace marovi
