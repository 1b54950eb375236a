// Modal message boxes. The window asks through this interface so that tests
// can answer in place of the user.
#pragma once

#include <QString>

class QWidget;

namespace marovi {

// The most a box shows of a text that comes from outside (a reply of the
// service): longer texts are cut, so that the box stays quick to build and
// fits on the screen with its buttons.
inline constexpr qsizetype kMaxShownChars = 2000;
inline constexpr int kMaxShownLines = 30;

// The text cut to kMaxShownChars characters and kMaxShownLines lines (a line
// ends at CR LF, LF or a lone CR), with "…" where it was cut; the text itself
// when it fits.
QString readableText(const QString &text);

class MessageBoxes
{
public:
    virtual ~MessageBoxes() = default;
    // One OK button; the caption is the application title unless given.
    virtual void information(const QString &text, const QString &title = {}) = 0;
    // OK and Cancel, no icon; true only for OK.
    virtual bool confirm(const QString &text, const QString &title) = 0;
    // A line of text to enter, starting as `value`; true only for OK, and
    // then `value` holds what was entered.
    virtual bool prompt(const QString &text, const QString &title, QString *value) = 0;
};

class QtMessageBoxes : public MessageBoxes
{
public:
    explicit QtMessageBoxes(QWidget *parent) : m_parent(parent) {}
    void information(const QString &text, const QString &title = {}) override;
    bool confirm(const QString &text, const QString &title) override;
    bool prompt(const QString &text, const QString &title, QString *value) override;

private:
    QWidget *m_parent;
};

} // namespace marovi
