/*
 * Loads Qt's zh_CN catalogues for qtbase and qtwebengine from one folder; only the qtbase result
 * is reported.
 */
#include "app/qttranslations.h"

#include <QCoreApplication>
#include <QTranslator>

namespace marovi {

namespace {

// Loads one catalogue into a translator owned by app.
bool install(QCoreApplication &app, const QString &name, const QString &folder)
{
    auto *translator = new QTranslator(&app);
    if (!translator->load(name, folder)) {
        // Deleted at once instead of staying a child of app unused.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace

bool installQtTranslations(QCoreApplication &app, const QString &folder)
{
    const bool base = install(app, QStringLiteral("qtbase_zh_CN"), folder);
    // Result ignored: only the standard buttons decide the return value.
    install(app, QStringLiteral("qtwebengine_zh_CN"), folder);
    return base;
}

} // namespace marovi
