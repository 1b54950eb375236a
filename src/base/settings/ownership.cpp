#include "settings/ownership.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace marovi {

namespace {

// Whether the group is the user's own private group: the user's group, with
// no one else named in it. Others that are in it can write what it can.
bool isPrivateGroup(gid_t group)
{
    if (group != ::getegid())
        return false;
    const long groupSize = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    QByteArray groupBuffer(groupSize > 0 ? qsizetype(groupSize) : 16384, '\0');
    struct group entry {
    };
    struct group *found = nullptr;
    while (::getgrgid_r(group, &entry, groupBuffer.data(), size_t(groupBuffer.size()), &found) ==
           ERANGE)
        groupBuffer.resize(groupBuffer.size() * 2);
    if (!found)
        return false;
    const long userSize = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    QByteArray userBuffer(userSize > 0 ? qsizetype(userSize) : 16384, '\0');
    struct passwd user {
    };
    struct passwd *userFound = nullptr;
    while (::getpwuid_r(::geteuid(), &user, userBuffer.data(), size_t(userBuffer.size()),
                        &userFound) == ERANGE)
        userBuffer.resize(userBuffer.size() * 2);
    if (!userFound)
        return false;
    for (char **member = found->gr_mem; member && *member; ++member) {
        if (qstrcmp(*member, userFound->pw_name) != 0)
            return false;
    }
    return true;
}

bool isUserOrRoot(uid_t owner)
{
    return owner == ::geteuid() || owner == 0;
}

bool othersCannotWrite(const struct stat &info)
{
    if (info.st_mode & S_IWOTH)
        return false;
    return !(info.st_mode & S_IWGRP) || isPrivateGroup(info.st_gid);
}

// A file whose content only the user and root can change: a regular file
// of one of them, writable by no one else (its group as for a folder).
bool isTrustedFile(const struct stat &info)
{
    return S_ISREG(info.st_mode) && isUserOrRoot(info.st_uid) && othersCannotWrite(info);
}

} // namespace

bool isTrustedFolder(const struct stat &info)
{
    if (!S_ISDIR(info.st_mode) || !isUserOrRoot(info.st_uid))
        return false;
    return (info.st_mode & S_ISVTX) || othersCannotWrite(info);
}

QString pathOthersCannotChange(const QString &file)
{
    const QString canonical = QFileInfo(file).canonicalFilePath();
    if (canonical.isEmpty())
        return {};
    QByteArray path = QFile::encodeName(canonical);
    struct stat info {
    };
    if (::lstat(path.constData(), &info) != 0 || !isTrustedFile(info))
        return {};
    // Every folder above it, by the same canonical path.
    for (qsizetype slash = path.lastIndexOf('/'); slash >= 0; slash = path.lastIndexOf('/')) {
        path.truncate(slash == 0 ? 1 : slash);
        if (::lstat(path.constData(), &info) != 0 || !isTrustedFolder(info))
            return {};
        if (slash == 0)
            break;
    }
    return canonical;
}

} // namespace marovi
