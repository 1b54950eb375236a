// The optional start-up script of the application folder.
#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace marovi {

// Starts appFolder/cfg/reg.sh with /bin/sh when it exists: detached, in a
// session of its own, without a terminal, its output discarded, never
// waited for, with the given environment. Not when another user could have
// changed it or a folder on its way (pathOthersCannotChange): that is said
// on standard error.
void runStartupScript(const QString &appFolder, const QProcessEnvironment &environment =
                                                    QProcessEnvironment::systemEnvironment());

} // namespace marovi
