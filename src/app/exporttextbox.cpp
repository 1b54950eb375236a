/*
 * A read-only plain text box without wrapping or scroll bars. Its setText redraws only when the
 * text differs from the text last set.
 */
#include "app/exporttextbox.h"

namespace marovi {

ExportTextBox::ExportTextBox(QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(1);
}

void ExportTextBox::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setPlainText(text);
}

} // namespace marovi
