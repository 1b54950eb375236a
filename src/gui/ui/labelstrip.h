// The window's strip of clickable labels: each label is named, and every
// click on any of them reaches one handler with the label's name.
#pragma once

#include <QColor>
#include <QLabel>
#include <QList>
#include <QMap>
#include <QObject>

namespace marovi {

// The window's labels. The numbers are part of the labels' object names
// ("tips_label_1"), which other programs find them by: they never change.
enum class WindowLabel {
    Status = 0,         // the start-up text over the page
    LogIn = 1,          // opens the login panel
    SignUp = 2,         // opens the sign-up panel
    Announcement = 4,   // the service's announcement
    CopyBetNumbers = 5, // copies the bet numbers
    ExportCaption = 6,  // the export box's caption
    CopyPlan = 7,       // copies the plan
};

// "tips_label_<n>": the object name of a label of the strip or of a panel
// caption numbered n.
QString labelObjectName(int number);
inline QString labelObjectName(WindowLabel label)
{
    return labelObjectName(int(label));
}

// Sets the colour of a widget's text.
void setTextColour(QWidget *widget, const QColor &colour);

class ClickableLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ClickableLabel(QWidget *parent);

    // A label that runs a command: it takes focus by Tab, Enter or Space
    // runs it as a click does, and assistive technology sees a press action.
    void setActivatable(bool activatable);
    bool isActivatable() const { return m_activatable; }
    // Runs the label's command, as a click does; a hidden label does
    // nothing.
    void activate();
    // Not hidden, itself or by a widget it lies on: shown whenever its
    // window is.
    bool isShown() const;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_activatable = false;
};

class LabelStrip : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Makes `label` as a plain-text label of `parent`.
    ClickableLabel *add(WindowLabel label, QWidget *parent, const QString &text);
    // The label; nullptr when the strip has not made it.
    ClickableLabel *at(WindowLabel label) const { return m_labels.value(label); }
    ClickableLabel *operator[](WindowLabel label) const { return at(label); }
    QList<WindowLabel> names() const { return m_labels.keys(); }

signals:
    void clicked(marovi::WindowLabel label);

private:
    QMap<WindowLabel, ClickableLabel *> m_labels;
};

} // namespace marovi
