#include "ui/tipslabel.h"

#include <QMouseEvent>

namespace marovi {

TipsLabel::TipsLabel(int index, QWidget *parent) : QLabel(parent), m_index(index)
{
    // Captions may come from the service: never read them as markup.
    setTextFormat(Qt::PlainText);
}

void TipsLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked(m_index);
}

TipsLabel *TipsLabels::add(int index, QWidget *parent, const QString &text)
{
    auto *label = new TipsLabel(index, parent);
    label->setObjectName(QStringLiteral("tips_label_%1").arg(index));
    label->setText(text);
    connect(label, &TipsLabel::clicked, this, &TipsLabels::clicked);
    m_labels.insert(index, label);
    return label;
}

} // namespace marovi
