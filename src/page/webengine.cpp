/*
 * Sets process-wide browser options that must come before the application object, changing the
 * environment only where needed.
 */
#include "page/webengine.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <unistd.h>

namespace marovi {

void prepareWebEngine()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // Appends only when the whole switch string is absent, so repeated calls add nothing; the
    // space keeps it apart from flags already given.
    if (!flags.contains(kKeepPageRunningFlags)) {
        if (!flags.isEmpty())
            flags += ' ';
        flags += kKeepPageRunningFlags;
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

} // namespace marovi
