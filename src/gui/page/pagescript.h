// Script access to the hosted page: its globals read by name, and script
// texts run in its global scope. Page script answers asynchronously; every
// answer comes through a callback, never through a nested wait.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>

class QWebEnginePage;

namespace marovi {

// One value of the page's script, with its script type.
struct ScriptValue {
    enum class Type { Undefined, Null, Boolean, Number, Text, Object };

    Type type = Type::Undefined;
    // The value in the script's own text form ("" + value): numbers as the
    // script writes them, true/false, "[object Object]" for a plain object;
    // empty for undefined and null.
    QString text;

    static ScriptValue undefined() { return {}; }
    static ScriptValue null() { return {Type::Null, {}}; }
    // Only the tests' pages give one this way, to hold that false counts as
    // empty; the page's own answers are typed where they are read.
    static ScriptValue boolean(bool value)
    {
        return {Type::Boolean, value ? QStringLiteral("true") : QStringLiteral("false")};
    }
    static ScriptValue number(const QString &scriptText) { return {Type::Number, scriptText}; }
    static ScriptValue string(const QString &value) { return {Type::Text, value}; }

    bool isNull() const { return type == Type::Null; }
    // Undefined, the empty string, a number equal to 0, or false. Null is
    // not empty here: the callers decide what null means to them.
    bool isEmpty() const;
    // The value as text: the script's text form.
    QString toText() const { return text; }

    friend bool operator==(const ScriptValue &a, const ScriptValue &b)
    {
        return a.type == b.type && a.text == b.text;
    }
};

// The seam between the window and the page's script.
class PageScript : public QObject
{
    Q_OBJECT
public:
    struct Reading {
        // False when the page gave no answer in time; every value is then
        // undefined.
        bool answered = false;
        QList<ScriptValue> values;
    };
    using ReadDone = std::function<void(const Reading &)>;
    using RunDone = std::function<void()>;

    using QObject::QObject;

    // Reads the page's globals by name, at this moment, in the page's global
    // scope (var, let and const alike), and hands their values, in the order
    // of the names, to `done`. A missing name, an unreadable value or a page
    // that cannot be reached reads as undefined. `done` runs exactly once,
    // later and never inside this call, and never after this object is gone.
    // With maxChars of 0 or more, a text form longer than maxChars characters
    // comes back as its first maxChars + 1 characters: the caller still sees
    // that it was too long, and a huge value never leaves the page whole.
    virtual void readGlobals(const QStringList &names, ReadDone done, qsizetype maxChars = -1) = 0;

    // Runs a script text in the page's global scope; `done` runs once after
    // it ended, failed or took too long, on the same terms as above.
    virtual void runScript(const QString &script, RunDone done) = 0;
};

// Longest wait for the page's answer before a call is given up.
inline constexpr std::chrono::milliseconds kPageAnswerLimit{3000};

// Page script access of a QWebEnginePage, in the page's main world.
class WebPageScript : public PageScript
{
    Q_OBJECT
public:
    explicit WebPageScript(QWebEnginePage *page,
                           std::chrono::milliseconds answerLimit = kPageAnswerLimit,
                           QObject *parent = nullptr);

    void readGlobals(const QStringList &names, ReadDone done, qsizetype maxChars = -1) override;
    void runScript(const QString &script, RunDone done) override;

    // Calls waiting for the page's answer. Only tests ask, to hold that no
    // call is left waiting once it is answered or its limit has passed.
    int pendingCalls() const { return int(m_pending.size()); }

    // The script text that reads the named globals (text forms cut as
    // readGlobals says), and the decoding of its answer (a list of type and
    // text pairs; anything else reads as undefined).
    static QString readerScript(const QStringList &names, qsizetype maxChars = -1);
    static QList<ScriptValue> decodeReading(const QVariant &answer, int count);

private:
    using Finish = std::function<void(const QVariant *answer)>;
    void call(const QString &script, Finish finish);
    void finish(quint64 id, const QVariant *answer);

    QPointer<QWebEnginePage> m_page;
    std::chrono::milliseconds m_answerLimit;
    quint64 m_nextId = 1;
    std::map<quint64, Finish> m_pending;
};

} // namespace marovi
