// The program's XDG autostart entry, marovi.desktop in the user's autostart
// folder: while it exists, the desktop starts the program at login.
#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace marovi {

class AutostartEntry
{
public:
    // The entry in folder.
    explicit AutostartEntry(const QString &folder);

    QString path() const { return m_path; }
    // Whether an entry is there (whoever wrote it).
    bool exists() const;
    // Writes the entry, which starts program (a full path) under name. The
    // folder is created when missing; whatever is at the entry's name is
    // replaced, never written through. False when program cannot be named in
    // an entry or the entry cannot be written.
    bool write(const QString &program, const QString &name) const;
    // Removes the entry; true when none is left.
    bool remove() const;

    // $XDG_CONFIG_HOME/autostart, ~/.config/autostart by default.
    static QString defaultFolder(const QProcessEnvironment &environment);

private:
    QString m_path;
};

// The Exec value that runs program with no arguments: quoted as the desktop
// entry format asks, then escaped as its string values are. Empty when
// program is not an absolute path or holds a character an entry cannot
// carry (a control character).
QString desktopExecValue(const QString &program);

} // namespace marovi
