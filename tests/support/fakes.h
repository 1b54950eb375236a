// Stand-ins for the platform seams, for tests.
#pragma once

#include "app/messageboxes.h"

#include <QList>
#include <QString>

namespace marovi::test {

// Records every box and answers confirm() with a scripted answer.
class FakeMessageBoxes : public MessageBoxes
{
public:
    struct Shown {
        QString text;
        QString title;
        bool confirm;
    };

    void information(const QString &text, const QString &title = {}) override;
    bool confirm(const QString &text, const QString &title) override;

    QList<Shown> shown;
    bool answer = true;
};

} // namespace marovi::test
