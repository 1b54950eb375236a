// Stand-ins for the platform seams, for tests.
#pragma once

#include "app/messageboxes.h"
#include "app/tavik.h"
#include "page/pagescript.h"
#include "tray/trayshell.h"

#include <QIcon>

#include <QList>
#include <QMap>
#include <QString>

#include <functional>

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
    // The texts of the balloons shown, in order.
    QStringList notices() const;

    QList<Call> calls;
};

// A page whose globals a test sets. Answers come from the event loop, as a
// real page's do; while `holding`, they wait for release() instead, and
// with `answering` false they come back unanswered. Make it before the
// window that uses it, so that it goes after the window.
class FakePageScript : public PageScript
{
public:
    void readGlobals(const QStringList &names, ReadDone done) override;
    void runScript(const QString &script, RunDone done) override;

    // Delivers the answers held so far.
    void release();

    QMap<QString, ScriptValue> globals;
    // Runs in the "page" for every script, before the caller hears back.
    std::function<void(const QString &script)> onScript;
    QStringList scripts;
    int reads = 0;
    bool holding = false;
    bool answering = true;

private:
    void deliver(std::function<void()> answer);
    QList<std::function<void()>> m_held;
};

// Fakes for the main window's seams, and the options that wire a window to
// them. The window never ends the process; `ended` counts its attempts.
struct WindowFakes {
    FakeMessageBoxes boxes;
    RecordingTrayShell tray;
    int ended = 0;

    TavikOptions options(const QString &appFolder, const QString &serviceUrl,
                         const QString &timeUrl);
    // Forgets the boxes, tray calls and end attempts recorded so far.
    void reset();
};

} // namespace marovi::test
