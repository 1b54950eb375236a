// Qt's own texts in Chinese: the standard buttons of message boxes ("确定",
// "取消"), the editing menus of text boxes and the browser's context menu.
#pragma once

#include <QLibraryInfo>
#include <QString>

class QCoreApplication;

namespace marovi {

// Installs Qt's zh_CN translations (qtbase and qtwebengine, from Debian's
// qt6-translations-l10n) found in folder into app, whatever the desktop's
// language: every other text of the program is Chinese. True when the
// translations of the standard buttons were found; without them Qt's
// English texts stay.
bool installQtTranslations(QCoreApplication &app, const QString &folder = QLibraryInfo::path(
                                                      QLibraryInfo::TranslationsPath));

} // namespace marovi
