// A notifier that records what the desktop would be asked to do, and lets a
// test play the user's clicks and the ends of notices.
#pragma once

#include "tray/notifier.h"

#include <QIcon>
#include <QList>
#include <QStringList>

namespace marovi::test {

class FakeNotifier : public Notifier
{
public:
    using Notifier::Notifier;

    // Raises iconClicked as a click on the icon would.
    void click(Qt::MouseButton button, bool doubleClick);
    // Raises showWindowChosen or quitChosen as the icon's menu would.
    void chooseShowWindow();
    void chooseQuit();
    // Raises menuAboutToShow as the opening of the icon's menu would.
    void openMenu();
    // Raises menuAboutToShow, then autostartChosen with the item's new
    // state, as choosing "开机自动启动" in the menu would.
    void chooseAutostart();

    // The texts of the notices applied, in order.
    QStringList noticeTexts() const;

    bool iconShown = false;
    QIcon icon;            // the image last applied
    QStringList toolTips;  // every tooltip applied, as cut
    QList<Notice> notices; // as applied, after cutting
    int removals = 0;
    QList<bool> autostartChecks; // every check state applied to the menu's item

protected:
    void applyIcon(const QIcon &image, const QString &toolTip) override;
    void removeIcon() override;
    void applyNotice(const Notice &notice) override;
    void applyAutostartChecked(bool checked) override;
};

// A square icon of one colour.
QIcon someIcon(Qt::GlobalColor color = Qt::red);

// A notice with these parts.
Notice notice(const QString &title, const QString &text,
              Notice::Icon icon = Notice::Icon::Information,
              std::chrono::milliseconds duration = std::chrono::milliseconds(2000));

} // namespace marovi::test
