// Where the settings file lives. A copy whose application folder takes the
// file keeps it there, in cfg/cfg.ini (the portable layout); an installed
// copy, whose folder the user cannot write, keeps it in the user's own
// configuration folder and reads the keys that file lacks from the file
// where a distributor ships the distributor code: /etc/marovi/cfg.ini for
// the Debian package, the application folder's cfg/cfg.ini otherwise.
// Decided once at start-up.
#pragma once

#include <QList>
#include <QPair>
#include <QProcessEnvironment>
#include <QString>

namespace marovi {

struct SettingsLocation {
    // The file read first and the one every write goes to.
    QString file;
    // Read for the keys that file lacks; empty in the portable layout.
    QString fallback;

    bool isPortable() const { return fallback.isEmpty(); }

    // The value of the key in file, or in fallback when file has none.
    QString readValue(const QString &section, const QString &key) const;

    // appFolder/cfg/cfg.ini when appFolderWritable; otherwise userFolder/cfg.ini,
    // falling back on the file a distributor's keys are read from for an
    // installed copy: /etc/marovi/cfg.ini when appFolder is the Debian
    // package's application folder, appFolder/cfg/cfg.ini otherwise.
    static SettingsLocation choose(const QString &appFolder, bool appFolderWritable,
                                   const QString &userFolder);
    // The choice for this computer: canWriteSettings on the application
    // folder and userSettingsFolder of the process environment.
    static SettingsLocation detect(const QString &appFolder);
};

// Whether the settings file in appFolder/cfg can be written the way a
// write does it (ini::canWrite): a new file beside it that then takes its
// place, or, where the folder takes no new file, the existing file written
// in place. Tried for real, so that it holds for root, read-only mounts and
// access lists alike. Not when cfg/ is missing (it is never created), when
// other users could change what it holds (a folder of theirs, or one they
// can write that is not sticky), or when cfg/cfg.ini is neither a regular
// file of the user's, nor missing, nor the user's own link to such a file.
bool canWriteSettings(const QString &appFolder);

// $XDG_CONFIG_HOME/marovi, or $HOME/.config/marovi when XDG_CONFIG_HOME is
// unset, empty or not an absolute path (as the XDG base directories ask).
QString userSettingsFolder(const QProcessEnvironment &environment);

} // namespace marovi
