// The window's indexed array of labels: every click on any element reaches
// one handler with the element's index.
#pragma once

#include <QLabel>
#include <QMap>
#include <QObject>

namespace marovi {

class TipsLabel : public QLabel
{
    Q_OBJECT
public:
    TipsLabel(int index, QWidget *parent);
    int index() const { return m_index; }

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
    void clicked(int index);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_index;
    bool m_activatable = false;
};

class TipsLabels : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Makes element `index` as a plain-text label of `parent`.
    TipsLabel *add(int index, QWidget *parent, const QString &text);
    // The element at `index`; nullptr when the array has none there.
    TipsLabel *at(int index) const { return m_labels.value(index); }
    TipsLabel *operator[](int index) const { return at(index); }
    QList<int> indexes() const { return m_labels.keys(); }

signals:
    void clicked(int index);

private:
    QMap<int, TipsLabel *> m_labels;
};

} // namespace marovi
