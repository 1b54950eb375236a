#include "support/fakenotifier.h"

namespace marovi::test {

void FakeNotifier::click(Qt::MouseButton button, bool doubleClick)
{
    emit iconClicked(button, doubleClick);
}

void FakeNotifier::endNotice(bool clicked)
{
    emit noticeEnded(clicked);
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

} // namespace marovi::test
