/*
 * Resolves the XDG state and config folders from a given environment and writes small files there.
 * makePrivateFolder() creates missing folders from the top down by recursion. replaceFile() writes
 * into a temporary sibling, syncs it to disk and renames it over the target.
 */
#include "desktop/xdgfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

namespace marovi {

namespace {

QString baseFolder(const QProcessEnvironment &environment, const QString &variable,
                   const QString &underHome)
{
    const QString value = environment.value(variable);
    // A relative value is ignored: for example, XDG_CONFIG_HOME=cfg gives $HOME/.config.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    QString home = environment.value(QStringLiteral("HOME"));
    // HOME from the given environment comes first, then Qt's own idea of the home folder.
    if (home.isEmpty())
        home = QDir::homePath();
    return QDir::cleanPath(home + QLatin1Char('/') + underHome);
}

} // namespace

QString xdgStateHome(const QProcessEnvironment &environment)
{
    return baseFolder(environment, QStringLiteral("XDG_STATE_HOME"),
                      QStringLiteral(".local/state"));
}

QString xdgConfigHome(const QProcessEnvironment &environment)
{
    return baseFolder(environment, QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral(".config"));
}

bool makePrivateFolder(const QString &folder)
{
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    // An existing folder is accepted with whatever permissions it already has.
    if (QFileInfo(path).isDir())
        return true;
    const QString parent = QFileInfo(path).path();
    // When a path is its own parent there is nowhere left to climb, so the recursion stops with
    // failure.
    if (parent == path || !makePrivateFolder(parent))
        return false;
    // If someone else creates the folder first, mkdir fails but the folder is there, so the call
    // still succeeds.
    return QDir().mkdir(path,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner) ||
           QFileInfo(path).isDir();
}

bool replaceFile(const QString &file, const QByteArray &data, QFileDevice::Permissions permissions)
{
    const QFileInfo info(file);
    // Created anew, readable by its owner only until the permissions are set.
    QTemporaryFile temporary(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                             QStringLiteral(".XXXXXX"));
    // Permissions are set before any data goes in, so the data is never readable under looser
    // ones.
    if (!temporary.open() || !temporary.setPermissions(permissions))
        return false;
    // A short write, a failed flush or a failed fsync returns before the rename, so the target
    // stays untouched and the temporary file is removed with its object.
    if (temporary.write(data) != data.size() || !temporary.flush() ||
        ::fsync(temporary.handle()) != 0)
        return false;
    temporary.close();
    // rename() replaces the name itself: a link there is not followed.
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(),
                    QFile::encodeName(info.absoluteFilePath()).constData()) != 0)
        return false;
    // After the rename the temporary name no longer exists, so auto-removal is switched off.
    temporary.setAutoRemove(false);
    return true;
}

} // namespace marovi
