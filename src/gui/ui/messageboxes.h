// Modal message boxes. The window asks through this interface so that tests
// can answer in place of the user.
#pragma once

#include <QString>

class QWidget;

namespace marovi {

class MessageBoxes
{
public:
    virtual ~MessageBoxes() = default;
    // One OK button; the caption is the application title unless given.
    virtual void information(const QString &text, const QString &title = {}) = 0;
    // OK and Cancel, no icon; true only for OK.
    virtual bool confirm(const QString &text, const QString &title) = 0;
};

class QtMessageBoxes : public MessageBoxes
{
public:
    explicit QtMessageBoxes(QWidget *parent) : m_parent(parent) {}
    void information(const QString &text, const QString &title = {}) override;
    bool confirm(const QString &text, const QString &title) override;

private:
    QWidget *m_parent;
};

} // namespace marovi
