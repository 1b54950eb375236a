/*
 * Places each item from its design rectangle, the geometry it had when added, shifted by how far
 * the layout's rectangle differs from the design size. addWidget and addItem record that
 * rectangle, setGeometry applies the shift on each resize, and the layout deletes the items still
 * in it.
 */
#include "ui/anchorlayout.h"

#include <QWidget>

namespace marovi {

AnchorLayout::AnchorLayout(QWidget *parent, QSize designSize)
    : QLayout(parent), m_designSize(designSize)
{
    setContentsMargins(0, 0, 0, 0);
    // The parent's own minimum size is its business.
    setSizeConstraint(QLayout::SetNoConstraint);
}

AnchorLayout::~AnchorLayout()
{
    for (const Entry &entry : std::as_const(m_entries))
        delete entry.item;
}

void AnchorLayout::addWidget(QWidget *widget, Anchor anchor)
{
    addChildWidget(widget);
    // The widget's present geometry becomes its design rectangle, so it must already be placed for
    // designSize when added.
    m_entries.append({new QWidgetItem(widget), widget->geometry(), anchor});
    invalidate();
}

void AnchorLayout::addItem(QLayoutItem *item)
{
    m_entries.append({item, item->geometry(), Anchor::Top});
    invalidate();
}

QLayoutItem *AnchorLayout::itemAt(int index) const
{
    return index >= 0 && index < m_entries.size() ? m_entries[index].item : nullptr;
}

QLayoutItem *AnchorLayout::takeAt(int index)
{
    if (index < 0 || index >= m_entries.size())
        return nullptr;
    QLayoutItem *item = m_entries.takeAt(index).item;
    invalidate();
    return item;
}

int AnchorLayout::count() const
{
    return int(m_entries.size());
}

QSize AnchorLayout::sizeHint() const
{
    return m_designSize;
}

QSize AnchorLayout::minimumSize() const
{
    return {0, 0};
}

void AnchorLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    // Design 400x300 and rect 500x280 give growth 100x-20: a Bottom widget at y 250 moves to 230,
    // and a Grow widget of 200x100 becomes 300x80.
    const QSize growth = rect.size() - m_designSize;
    for (const Entry &entry : std::as_const(m_entries)) {
        QRect place = entry.design.translated(rect.topLeft());
        switch (entry.anchor) {
        case Anchor::Top:
            break;
        case Anchor::Bottom:
            place.translate(0, growth.height());
            break;
        case Anchor::Grow:
            // Shrinking far below the design size clamps width and height at zero.
            place.setSize((place.size() + growth).expandedTo(QSize(0, 0)));
            break;
        }
        // Straight to the widget: an item skips hidden ones.
        if (QWidget *widget = entry.item->widget())
            widget->setGeometry(place);
        else
            entry.item->setGeometry(place);
    }
}

} // namespace marovi
