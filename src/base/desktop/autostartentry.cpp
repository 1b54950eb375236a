/*
 * Writes, checks and removes one desktop entry file at a fixed name in a given folder; while the
 * file exists, the desktop starts the program at login. write() builds the Exec value with
 * desktopExecValue(), creates the folder through makePrivateFolder() and hands the finished text
 * to replaceFile(), while exists() and remove() look only at the path.
 */
#include "desktop/autostartentry.h"

#include "constants.h"

#include "desktop/xdgfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace marovi {

namespace {

bool holdsControl(const QString &text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

} // namespace

AutostartEntry::AutostartEntry(const QString &folder)
    : m_path(folder + QStringLiteral("/marovi.desktop"))
{}

bool AutostartEntry::exists() const
{
    const QFileInfo info(m_path);
    // A dangling symbolic link still takes the name: exists() follows links and reports false for
    // it, so isSymLink() counts it as an entry.
    return info.exists() || info.isSymLink();
}

bool AutostartEntry::write(const QString &program, const QString &name) const
{
    const QString exec = desktopExecValue(program);
    // The Exec value is checked first, so a program that cannot be named leaves no new folder
    // behind.
    if (exec.isEmpty() || !makePrivateFolder(QFileInfo(m_path).absolutePath()))
        return false;
    // The name on one line: control characters go.
    QString title;
    for (const QChar c : name) {
        if (c.category() != QChar::Other_Control)
            title += c;
    }
    // A name made only of blanks or control characters falls back to the product title, so Name=
    // is never empty.
    if (title.trimmed().isEmpty())
        title = QString::fromUtf8(kProductTitle);
    // Backslashes in the name are doubled like those of every string value; the Exec value comes
    // escaped already.
    title.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=%1\n"
                                         "Exec=%2\n"
                                         "Icon=marovi\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(title, exec);
    // The owner may write the entry; group and others may only read it.
    return replaceFile(m_path, entry.toUtf8(),
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                           QFileDevice::ReadOther);
}

bool AutostartEntry::remove() const
{
    // A failed removal still succeeds when no entry is there, so removing a missing entry returns
    // true.
    return QFile::remove(m_path) || !exists();
}

QString AutostartEntry::defaultFolder(const QProcessEnvironment &environment)
{
    return xdgConfigHome(environment) + QStringLiteral("/autostart");
}

QString desktopExecValue(const QString &program)
{
    // A relative path or a control character gives the empty string that write() takes as a
    // refusal.
    if (!QDir::isAbsolutePath(program) || holdsControl(program))
        return {};
    // The argument in double quotes, with ", `, $ and \ escaped by a
    // backslash; a literal % doubled, as field codes begin with it.
    QString quoted;
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += QLatin1Char('\\');
        quoted += c;
        if (c == u'%')
            quoted += QLatin1Char('%');
    }
    // The string escapes of every value come on top: each backslash doubled.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // Example: /x/a"b%c becomes /x/a\"b%%c, then /x/a\\"b%%c once backslashes are doubled, and is
    // returned inside double quotes.
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace marovi
