// Stand-ins for the platform seams, for tests.
#pragma once

#include "page/pagescript.h"
#include "ui/messageboxes.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>

namespace marovi::test {

// Records every box and answers confirm() and prompt() with a scripted
// answer.
class FakeMessageBoxes : public MessageBoxes
{
public:
    struct Shown {
        QString text;
        QString title;
        bool confirm;
        QString value; // a prompt's value as it was offered
    };

    void information(const QString &text, const QString &title = {}) override;
    bool confirm(const QString &text, const QString &title) override;
    bool prompt(const QString &text, const QString &title, QString *value) override;

    QList<Shown> shown;
    bool answer = true;
    QString entered; // what a prompt answered with OK holds
};

// A page whose globals a test sets. Answers come from the event loop, as a
// real page's do; while `holding`, they wait for release() instead, and
// with `answering` false they come back unanswered. Make it before the
// window that uses it, so that it goes after the window.
class FakePageScript : public PageScript
{
public:
    void readGlobals(const QStringList &names, ReadDone done, qsizetype maxChars = -1) override;
    void runScript(const QString &script, RunDone done) override;

    // Delivers the answers held so far.
    void release();

    QMap<QString, ScriptValue> globals;
    // Runs in the "page" for every script, before the caller hears back.
    std::function<void(const QString &script)> onScript;
    QStringList scripts;
    int reads = 0;
    qsizetype lastMaxChars = -1; // of the last read
    bool holding = false;
    bool answering = true;

private:
    void deliver(std::function<void()> answer);
    QList<std::function<void()>> m_held;
};

} // namespace marovi::test
