// Script values of a real page, for tests.
#pragma once

#include <QString>
#include <QVariant>

class QWebEnginePage;

namespace marovi::test {

// Runs a script in the page's main world and waits, running events, for its
// value; an invalid value when the page does not answer within `waitMs`.
QVariant pageValue(QWebEnginePage *page, const QString &script, int waitMs = 10000);

} // namespace marovi::test
