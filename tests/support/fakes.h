// Stand-ins for the platform seams, for tests.
#pragma once

#include "app/messageboxes.h"
#include "tray/trayshell.h"

#include <QIcon>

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

// A tray shell that records every message with a copy of the record, and
// lets a test play the shell's callback codes.
class RecordingTrayShell : public TrayShell
{
public:
    struct Call {
        int message;
        TrayRecord record;
        QIcon icon;
    };

    void notify(int message, const TrayRecord &record, const QIcon &icon) override
    {
        calls.append({message, record, icon});
    }

    void play(int code) { emit callback(code); }

    QList<Call> calls;
};

} // namespace marovi::test
