#include "support/fakenotifier.h"

#include <QPixmap>

namespace marovi::test {

void FakeNotifier::click(Qt::MouseButton button, bool doubleClick)
{
    emit iconClicked(button, doubleClick);
}

void FakeNotifier::chooseShowWindow()
{
    emit showWindowChosen();
}

void FakeNotifier::chooseQuit()
{
    emit quitChosen();
}

void FakeNotifier::openMenu()
{
    emit menuAboutToShow();
}

void FakeNotifier::chooseAutostart()
{
    emit menuAboutToShow();
    emit autostartChosen(!isAutostartChecked());
}

QStringList FakeNotifier::noticeTexts() const
{
    QStringList texts;
    for (const Notice &notice : notices)
        texts.append(notice.text);
    return texts;
}

void FakeNotifier::applyIcon(const QIcon &image, const QString &toolTip)
{
    iconShown = true;
    icon = image;
    toolTips.append(toolTip);
}

void FakeNotifier::removeIcon()
{
    iconShown = false;
    ++removals;
}

void FakeNotifier::applyNotice(const Notice &notice)
{
    notices.append(notice);
}

void FakeNotifier::applyAutostartChecked(bool checked)
{
    autostartChecks.append(checked);
}

QIcon someIcon(Qt::GlobalColor color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

Notice notice(const QString &title, const QString &text, Notice::Icon icon,
              std::chrono::milliseconds duration)
{
    Notice n;
    n.title = title;
    n.text = text;
    n.icon = icon;
    n.duration = duration;
    return n;
}

} // namespace marovi::test
