#include "ui/messageboxes.h"

#include "constants.h"

#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>

#include <algorithm>

namespace marovi {

namespace {
int showBox(QWidget *parent, const QString &text, const QString &title,
            QMessageBox::StandardButtons buttons)
{
    QMessageBox box(QMessageBox::NoIcon, title.isEmpty() ? QString::fromUtf8(kProductTitle) : title,
                    text, buttons, parent);
    // Texts may come from the service: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    return box.exec();
}
} // namespace

QString readableText(const QString &text)
{
    const qsizetype end = std::min(text.size(), kMaxShownChars);
    int lines = 1;
    for (qsizetype at = 0; at < end; ++at) {
        const QChar c = text.at(at);
        if (c != u'\n' && c != u'\r')
            continue;
        // This break ends a line; the text goes on after it only when more
        // follows.
        const qsizetype next =
            c == u'\r' && at + 1 < text.size() && text.at(at + 1) == u'\n' ? at + 2 : at + 1;
        if (lines == kMaxShownLines)
            return next < text.size() ? text.left(at) + QChar(0x2026) : text;
        ++lines;
        at = next - 1;
    }
    if (text.size() <= kMaxShownChars)
        return text;
    // A character of two UTF-16 units is not split.
    const qsizetype cut = text.at(end - 1).isHighSurrogate() ? end - 1 : end;
    return text.left(cut) + QChar(0x2026);
}

void QtMessageBoxes::information(const QString &text, const QString &title)
{
    showBox(m_parent, text, title, QMessageBox::Ok);
}

bool QtMessageBoxes::confirm(const QString &text, const QString &title)
{
    return showBox(m_parent, text, title, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

bool QtMessageBoxes::prompt(const QString &text, const QString &title, QString *value)
{
    QInputDialog dialog(m_parent);
    dialog.setWindowTitle(title.isEmpty() ? QString::fromUtf8(kProductTitle) : title);
    dialog.setLabelText(text);
    dialog.setTextValue(*value);
    // As in the message boxes: never read the text as markup.
    for (QLabel *label : dialog.findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *value = dialog.textValue();
    return true;
}

} // namespace marovi
