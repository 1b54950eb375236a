#include "app/startupscript.h"

#include <QFileInfo>
#include <QProcess>

namespace marovi {

void runStartupScript(const QString &appFolder, const QProcessEnvironment &environment)
{
    const QString path = appFolder + QStringLiteral("/cfg/reg.sh");
    if (!QFileInfo(path).isFile())
        return;
    QProcess process;
    if (QFileInfo(QStringLiteral("/usr/bin/setsid")).isExecutable()) {
        process.setProgram(QStringLiteral("/usr/bin/setsid"));
        process.setArguments({QStringLiteral("/bin/sh"), path});
    } else {
        process.setProgram(QStringLiteral("/bin/sh"));
        process.setArguments({path});
    }
    process.setWorkingDirectory(appFolder);
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.startDetached();
}

} // namespace marovi
