#include "support/pagevalue.h"

#include <QTest>
#include <QWebEnginePage>

#include <memory>
#include <optional>

namespace marovi::test {

QVariant pageValue(QWebEnginePage *page, const QString &script, int waitMs)
{
    // Shared with the callback: a late answer may come after this returned.
    auto result = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(script, [result](const QVariant &value) { *result = value; });
    if (!QTest::qWaitFor([&result] { return result->has_value(); }, waitMs))
        return {};
    return **result;
}

} // namespace marovi::test
