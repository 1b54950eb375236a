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

// Makes the program show its widgets on the desktop's accessibility bus even
// when no screen reader has asked for them, so that other programs can read
// the export text. Must run before the application object exists.
void prepareAccessibility();

} // namespace marovi
