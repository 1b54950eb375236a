#include "support/fakes.h"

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

} // namespace marovi::test
