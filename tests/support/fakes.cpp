#include "support/fakes.h"

#include <QTimer>

#include <utility>

namespace marovi::test {

void FakeMessageBoxes::information(const QString &text, const QString &title)
{
    shown.append({text, title, false, {}});
}

bool FakeMessageBoxes::confirm(const QString &text, const QString &title)
{
    shown.append({text, title, true, {}});
    return answer;
}

bool FakeMessageBoxes::prompt(const QString &text, const QString &title, QString *value)
{
    shown.append({text, title, true, *value});
    if (answer)
        *value = entered;
    return answer;
}

void FakePageScript::readGlobals(const QStringList &names, ReadDone done, qsizetype maxChars)
{
    ++reads;
    lastMaxChars = maxChars;
    deliver([this, names, maxChars, done = std::move(done)] {
        Reading reading;
        reading.answered = answering;
        for (const QString &name : names) {
            ScriptValue value = answering ? globals.value(name) : ScriptValue();
            if (maxChars >= 0)
                value.text.truncate(maxChars + 1);
            reading.values.append(value);
        }
        done(reading);
    });
}

void FakePageScript::runScript(const QString &script, RunDone done)
{
    scripts.append(script);
    deliver([this, script, done = std::move(done)] {
        if (onScript && answering)
            onScript(script);
        done();
    });
}

void FakePageScript::release()
{
    const QList<std::function<void()>> held = std::exchange(m_held, {});
    for (const auto &answer : held)
        answer();
}

void FakePageScript::deliver(std::function<void()> answer)
{
    if (holding)
        m_held.append(std::move(answer));
    else
        QTimer::singleShot(0, this, std::move(answer));
}

} // namespace marovi::test
