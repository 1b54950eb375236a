// Who besides the user can change a file or a folder. The settings file and
// the start-up script come only from places that no other user can change:
// another user must not steer a write that holds the password, nor choose
// what runs as the user.
#pragma once

#include <QString>

#include <sys/stat.h>

namespace marovi {

// A folder whose names only the user and root can change: it belongs to
// one of them, and no one else can write it (through its group only when
// that is the user's own private group: the user's group, naming no one
// else), unless it is sticky, where others cannot rename or remove what is
// not theirs.
bool isTrustedFolder(const struct stat &info);

// The canonical path of `file` (no symbolic links, no "." or "..") when
// no other user can change the file or any folder on that path, up to the
// root; empty otherwise, and when the file is missing. Used by the
// canonical path, the file cannot be changed by anyone else between this
// check and its use.
QString pathOthersCannotChange(const QString &file);

} // namespace marovi
