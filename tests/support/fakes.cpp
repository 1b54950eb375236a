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

} // namespace marovi::test
