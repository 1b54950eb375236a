// The user's folders of the XDG base directories, and the careful writing of
// the small files the program keeps there.
#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QProcessEnvironment>
#include <QString>

namespace marovi {

// $XDG_STATE_HOME, or $HOME/.local/state when it is unset, empty or not an
// absolute path.
QString xdgStateHome(const QProcessEnvironment &environment);
// $XDG_CONFIG_HOME, or $HOME/.config on the same terms.
QString xdgConfigHome(const QProcessEnvironment &environment);

// Creates folder and every missing folder above it, each readable by its
// owner only; folders that exist are left as they are. True when folder is
// a folder at the end.
bool makePrivateFolder(const QString &folder);

// Replaces file with data, which gets permissions: the data goes to a new
// file in the same folder that then takes the name. Whatever is at the name
// (a symbolic link included) is replaced, never written through, and a
// failure at any point leaves it as it was.
bool replaceFile(const QString &file, const QByteArray &data, QFileDevice::Permissions permissions);

} // namespace marovi
