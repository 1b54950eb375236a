// The export text box: holds its text exactly as written, CR LF included,
// for other programs on the computer to read, through the desktop's
// accessibility bus as well as from the window itself.
#pragma once

#include <QPlainTextEdit>

namespace marovi {

class ExportTextBox : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit ExportTextBox(QWidget *parent = nullptr);

    // The editor itself turns CR LF into one line break; text() gives back
    // exactly what setText() was handed, and so does the box's accessible
    // text.
    void setText(const QString &text);
    QString text() const { return m_text; }

private:
    QString m_text;
};

} // namespace marovi
