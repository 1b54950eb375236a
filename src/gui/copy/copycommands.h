// The copy commands: the page's bet numbers or plan to the clipboard, with
// the page's own copy function run first.
#pragma once

#include <QObject>

namespace marovi {

class Notifier;
class PageScript;
struct CopyCommand;

class CopyCommands : public QObject
{
    Q_OBJECT
public:
    // page and notifier must outlive the commands.
    CopyCommands(PageScript *page, Notifier *notifier, QObject *parent = nullptr);

    // tzNums through tavikMain.codesCopy.
    void copyCodes();
    // tzPlan through tavikMain.planCopy.
    void copyPlan();

private:
    void run(const CopyCommand &command);

    PageScript *m_page;
    Notifier *m_notifier;
};

} // namespace marovi
