/*
 * Reads the page's globals and runs scripts through runJavaScript, matching each asynchronous
 * answer to its caller by an id. call() stores the caller's callback under a fresh id and arms a
 * timeout that finishes it with no answer. It also queues the page's answer onto the event loop.
 * finish() runs and removes the callback for whichever of these comes first; the other then finds
 * nothing. readerScript returns a flat list of type and text pairs, which decodeReading turns into
 * ScriptValues.
 */
#include "page/pagescript.h"

#include <QRegularExpression>
#include <QTimer>
#include <QWebEnginePage>

namespace marovi {

namespace {

// In the order of ScriptValue::Type's enumerators, so a position converts straight to the type:
// "string" at 4 is Text.
const QString kTypeNames[] = {
    QStringLiteral("undefined"), QStringLiteral("null"),   QStringLiteral("boolean"),
    QStringLiteral("number"),    QStringLiteral("string"), QStringLiteral("object"),
};

bool isPlainName(const QString &name)
{
    // Only plain identifiers are put into the script text. Anything else, such as "a.b" or "x;y",
    // gets a reader that returns undefined.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_$][A-Za-z0-9_$]*$"));
    return identifier.match(name).hasMatch();
}

ScriptValue::Type typeFromName(const QString &name)
{
    for (int i = 0; i < int(std::size(kTypeNames)); ++i) {
        if (kTypeNames[i] == name)
            return ScriptValue::Type(i);
    }
    // Functions, symbols and the like.
    return ScriptValue::Type::Object;
}

} // namespace

bool ScriptValue::isEmpty() const
{
    switch (type) {
    case Type::Undefined:
        return true;
    case Type::Text:
        return text.isEmpty();
    case Type::Number:
        // Only the text "0" counts, which is how both 0 and -0 read; "NaN" is not empty.
        return text == QLatin1String("0");
    case Type::Boolean:
        return text == QLatin1String("false");
    case Type::Null:
    case Type::Object:
        return false;
    }
    // Reached only for a value outside the enumerators.
    return false;
}

WebPageScript::WebPageScript(QWebEnginePage *page, std::chrono::milliseconds answerLimit,
                             QObject *parent)
    : PageScript(parent), m_page(page), m_answerLimit(answerLimit)
{}

QString WebPageScript::readerScript(const QStringList &names, qsizetype maxChars)
{
    // Each name is read inside a function of the page's global scope, so
    // that let and const globals are found as well; the type is taken here,
    // since null and undefined look alike once out of the page.
    QString readers;
    for (const QString &name : names) {
        if (!readers.isEmpty())
            readers += QLatin1Char(',');
        readers += isPlainName(name) ? QStringLiteral("function(){return %1;}").arg(name)
                                     : QStringLiteral("function(){return undefined;}");
    }
    // m is maxChars, or -1 for no cut. A text longer than m+1 is cut to m+1 characters: m=3 turns
    // "12345" into "1234". A throw while reading gives undefined, while a throw while converting
    // keeps the type with an empty text.
    return QStringLiteral("(function(){var r=[%1],m=%2,o=[];"
                          "for(var i=0;i<r.length;++i){var t='undefined',s='';"
                          "try{var v=r[i]();t=v===null?'null':typeof v;"
                          "if(t!=='undefined'&&t!=='null'){try{s=''+v;}catch(e){s='';}}}"
                          "catch(e){t='undefined';s='';}"
                          "if(m>=0&&s.length>m+1)s=s.substring(0,m+1);"
                          "o[o.length]=t;o[o.length]=s;}"
                          "return o;})()")
        .arg(readers)
        .arg(maxChars < 0 ? qsizetype(-1) : maxChars);
}

QList<ScriptValue> WebPageScript::decodeReading(const QVariant &answer, int count)
{
    QList<ScriptValue> values(count);
    const QVariantList list = answer.toList();
    // An answer that is not a list of exactly 2×count items leaves every value at its default,
    // undefined.
    if (list.size() != 2 * count)
        return values;
    for (int i = 0; i < count; ++i) {
        const ScriptValue::Type type = typeFromName(list.at(2 * i).toString());
        // The text for null and undefined is dropped, so both compare equal to ScriptValue::null()
        // and undefined().
        if (type == ScriptValue::Type::Undefined || type == ScriptValue::Type::Null)
            values[i] = {type, {}};
        else
            values[i] = {type, list.at(2 * i + 1).toString()};
    }
    return values;
}

void WebPageScript::readGlobals(const QStringList &names, ReadDone done, qsizetype maxChars)
{
    const int count = int(names.size());
    call(readerScript(names, maxChars), [count, done = std::move(done)](const QVariant *answer) {
        Reading reading;
        // A null answer means the time limit passed. An answer of the wrong shape still counts as
        // answered, with undefined values.
        reading.answered = answer != nullptr;
        reading.values = answer ? decodeReading(*answer, count) : QList<ScriptValue>(count);
        done(reading);
    });
}

void WebPageScript::runScript(const QString &script, RunDone done)
{
    // The answer is ignored; done runs on the answer or on the timeout, whichever comes first.
    call(script, [done = std::move(done)](const QVariant *) { done(); });
}

void WebPageScript::call(const QString &script, Finish finish)
{
    const quint64 id = m_nextId++;
    m_pending.emplace(id, std::move(finish));
    // Given up when the page does not answer in time; a late answer then
    // finds nothing to finish.
    QTimer::singleShot(m_answerLimit, this, [this, id] { this->finish(id, nullptr); });
    if (!m_page) {
        // With no page, the call is still finished on a later pass of the event loop, never inside
        // this call.
        QTimer::singleShot(0, this, [this, id] {
            const QVariant none;
            this->finish(id, &none);
        });
        return;
    }
    // Guards the page's callback, which may come after this object is destroyed.
    const QPointer<WebPageScript> self(this);
    m_page->runJavaScript(script, [self, id](const QVariant &answer) {
        // The page may answer from its destructor; the answer must not
        // reach a caller inside that call chain, so it is queued.
        if (self) {
            QTimer::singleShot(0, self, [self, id, answer] {
                if (self)
                    self->finish(id, &answer);
            });
        }
    });
}

void WebPageScript::finish(quint64 id, const QVariant *answer)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    // Moved out and erased before running, so a callback that starts new calls, or a second finish
    // for the same id, cannot reach it again.
    Finish finish = std::move(it->second);
    m_pending.erase(it);
    finish(answer);
}

} // namespace marovi
