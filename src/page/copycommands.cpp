// The copy commands and the dispatcher of the label clicks.
#include "app/tavik.h"
#include "page/pagescript.h"

#include <QClipboard>
#include <QGuiApplication>

namespace marovi {

namespace {

struct CopyCommand {
    const char *global;
    const char *script;
    const char *emptyNotice;
    const char *copiedNotice;
};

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

// Reads the global; when it holds something, runs the page's own copy
// function, then puts the value read before it ran on the clipboard. The
// seam's callbacks never outlive the window, which owns the seam.
void runCopyCommand(Tavik *window, const CopyCommand &command)
{
    PageScript *script = window->pageScript();
    script->readGlobals({QString::fromUtf8(command.global)},
                        [window, script, &command](const PageScript::Reading &reading) {
                            const ScriptValue value = reading.values.value(0);
                            if (value.isNull() || value.isEmpty()) {
                                window->msgTips(QString::fromUtf8(command.emptyNotice));
                                return;
                            }
                            // Whatever the page function does or fails to do, the copy goes on.
                            script->runScript(
                                QString::fromUtf8(command.script), [window, value, &command] {
                                    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
                                        clipboard->clear();
                                        clipboard->setText(value.toText());
                                    }
                                    window->msgTips(QString::fromUtf8(command.copiedNotice));
                                });
                        });
}

} // namespace

void Tavik::copy_codes()
{
    runCopyCommand(this, kCopyCodes);
}

void Tavik::copy_plan()
{
    runCopyCommand(this, kCopyPlan);
}

void Tavik::label_action(qint16 index)
{
    switch (index) {
    case 1:
        frame_login->setVisible(true);
        frame_reg->setVisible(false);
        break;
    case 2:
        frame_login->setVisible(false);
        frame_reg->setVisible(true);
        break;
    case 5:
        copy_codes();
        break;
    case 7:
        copy_plan();
        break;
    default:
        break;
    }
}

} // namespace marovi
