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

signals:
    void clicked(int index);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int m_index;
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
