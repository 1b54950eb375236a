/*
 * Keeps the export text exactly as handed over, even though the editor turns each CR LF into a
 * single line break. A factory installed on construction gives every ExportTextBox an accessible
 * object whose value and text-interface reads come from the stored string. That object reports no
 * selection, cursor or geometry. setText() fills the editor, then sends a text update carrying the
 * old and the new exact text.
 */
#include "export/exporttextbox.h"

#include <QAccessibleWidget>

namespace marovi {

namespace {

// The accessible side of the box: its text is the exact export text, not
// the editor's document, which has lost the CR of each line break.
class ExportTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit ExportTextAccessible(ExportTextBox *box)
        : QAccessibleWidget(box, QAccessible::EditableText)
    {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The text interface is this same object; other interfaces come from the widget base.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        state.editable = false;
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        // Value is the exact text, CR LF included; other kinds, such as the name, come from the
        // base.
        if (kind == QAccessible::Value)
            return box()->text();
        return QAccessibleWidget::text(kind);
    }

    // Text interface.
    QString text(int startOffset, int endOffset) const override
    {
        const QString whole = box()->text();
        // An end below zero or past the text means the end, and the start is clamped into [0,
        // end]. On "ab\r\n" (4 characters), text(2, -1) gives "\r\n" and text(9, 3) gives "".
        if (endOffset < 0 || endOffset > whole.size())
            endOffset = int(whole.size());
        startOffset = qBound(0, startOffset, endOffset);
        return whole.mid(startOffset, endOffset - startOffset);
    }
    // Counts each CR, so offsets follow the exact text and not the editor's document.
    int characterCount() const override { return int(box()->text().size()); }
    // No selection or cursor: the methods below report none and ignore requests to set them.
    void selection(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // One attribute run over the whole text, with no attributes.
    QString attributes(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    // The static_cast holds because the factory builds this only for an ExportTextBox.
    ExportTextBox *box() const { return static_cast<ExportTextBox *>(widget()); }
};

QAccessibleInterface *exportTextAccessible(const QString &, QObject *object)
{
    if (auto *box = qobject_cast<ExportTextBox *>(object))
        return new ExportTextAccessible(box);
    // Null for other objects, so Qt goes on to its other factories.
    return nullptr;
}

} // namespace

ExportTextBox::ExportTextBox(QWidget *parent) : QPlainTextEdit(parent)
{
    // Qt keeps a factory once, however often it is installed.
    QAccessible::installFactory(exportTextAccessible);
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(1);
}

void ExportTextBox::setText(const QString &text)
{
    // The same text again changes nothing and sends no event.
    if (text == m_text)
        return;
    const QString old = m_text;
    m_text = text;
    setPlainText(text);
    // The editor has announced its own form of the change; readers that
    // follow changes get the exact text last.
    if (QAccessible::isActive()) {
        // Offset 0: the whole old text is replaced by the whole new one.
        QAccessibleTextUpdateEvent event(this, 0, old, text);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace marovi
