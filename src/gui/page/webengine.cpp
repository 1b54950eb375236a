#include "page/webengine.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QtGlobal>

#include <unistd.h>

namespace marovi {

QByteArray withBrowserSwitches(const QByteArray &flags)
{
    QByteArray result = flags.trimmed();
    const auto add = [&result](const QByteArray &switches) {
        if (!result.isEmpty())
            result += ' ';
        result += switches;
    };
    if (!result.contains(kKeepPageRunningFlags))
        add(kKeepPageRunningFlags);
    if (!result.contains("--js-flags"))
        add(QByteArray("--js-flags=--expose-gc-as=") + kCollectorName);
    return result;
}

void prepareWebEngine()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            withBrowserSwitches(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The browser reports its whole set-up at every start: quiet unless the
    // user asks for it, as rules in QT_LOGGING_RULES win over these.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
}

} // namespace marovi
