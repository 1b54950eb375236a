#include "support/fakes.h"

#include "app/codepage.h"

#include <QTimer>

#include <utility>

namespace marovi::test {

void FakeMessageBoxes::information(const QString &text, const QString &title)
{
    shown.append({text, title, false});
}

bool FakeMessageBoxes::confirm(const QString &text, const QString &title)
{
    shown.append({text, title, true});
    return answer;
}

QStringList RecordingTrayShell::notices() const
{
    QStringList texts;
    for (const Call &call : calls) {
        const QString text = fromAnsi(QByteArray(call.record.szInfo));
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts;
}

void FakePageScript::readGlobals(const QStringList &names, ReadDone done)
{
    ++reads;
    deliver([this, names, done = std::move(done)] {
        Reading reading;
        reading.answered = answering;
        for (const QString &name : names)
            reading.values.append(answering ? globals.value(name) : ScriptValue());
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

TavikOptions WindowFakes::options(const QString &appFolder, const QString &serviceUrl,
                                  const QString &timeUrl)
{
    TavikOptions options;
    options.appFolder = appFolder;
    options.messages = &boxes;
    options.trayShell = &tray;
    options.serviceBaseUrl = serviceUrl;
    options.timeSourceUrl = timeUrl;
    options.endProcess = [this] { ++ended; };
    return options;
}

void WindowFakes::reset()
{
    boxes = {};
    tray.calls.clear();
    ended = 0;
}

} // namespace marovi::test
