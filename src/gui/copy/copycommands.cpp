#include "copy/copycommands.h"

#include "page/pagescript.h"
#include "tray/notifier.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace marovi {

struct CopyCommand {
    const char *global;
    const char *script;
    const char *emptyNotice;
    const char *copiedNotice;
};

namespace {

const CopyCommand kCopyCodes{
    "tzNums",
    "(function(){tavikMain.codesCopy.call(this);})()",
    "没有发现可以复制的投注号码，请先组号！",
    "号码已复制到剪切板，请直接ctrl+v粘贴即可",
};

const CopyCommand kCopyPlan{
    "tzPlan",
    "(function(){tavikMain.planCopy.call(this);})()",
    "没有发现计划方案，请先组号！",
    "计划方案已复制到剪切板，请直接ctrl+v粘贴即可",
};

} // namespace

CopyCommands::CopyCommands(PageScript *page, Notifier *notifier, QObject *parent)
    : QObject(parent), m_page(page), m_notifier(notifier)
{}

void CopyCommands::copyCodes()
{
    run(kCopyCodes);
}

void CopyCommands::copyPlan()
{
    run(kCopyPlan);
}

// Reads the global; when it holds something, runs the page's own copy
// function, then puts the value read before it ran on the clipboard.
void CopyCommands::run(const CopyCommand &command)
{
    QPointer<CopyCommands> self(this);
    m_page->readGlobals(
        {QString::fromUtf8(command.global)}, [self, &command](const PageScript::Reading &reading) {
            if (!self)
                return;
            const ScriptValue value = reading.values.value(0);
            if (value.isNull() || value.isEmpty()) {
                self->m_notifier->notify(QString::fromUtf8(command.emptyNotice));
                return;
            }
            // Whatever the page function does or fails to do, the copy goes on.
            self->m_page->runScript(QString::fromUtf8(command.script), [self, value, &command] {
                if (!self)
                    return;
                if (QClipboard *clipboard = QGuiApplication::clipboard()) {
                    clipboard->clear();
                    clipboard->setText(value.toText());
                }
                self->m_notifier->notify(QString::fromUtf8(command.copiedNotice));
            });
        });
}

} // namespace marovi
