// A layout for controls placed by design at fixed positions: as the parent's
// size changes, each widget keeps its size and its distance to the parent's
// top left corner (Top) or bottom left corner (Bottom), or grows by as much
// as the parent does (Grow). Hidden widgets are kept in place too, so that
// they show where they belong.
#pragma once

#include <QLayout>
#include <QList>
#include <QRect>
#include <QSize>

namespace marovi {

class AnchorLayout : public QLayout
{
    Q_OBJECT
public:
    enum class Anchor { Top, Bottom, Grow };

    // The layout of parent, whose widgets are placed for designSize.
    AnchorLayout(QWidget *parent, QSize designSize);
    ~AnchorLayout() override;

    // widget, a child of the parent, stays where it is now relative to the
    // corner its anchor names.
    void addWidget(QWidget *widget, Anchor anchor);

    void addItem(QLayoutItem *item) override; // anchored at the top
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    struct Entry {
        QLayoutItem *item;
        QRect design;
        Anchor anchor;
    };
    QList<Entry> m_entries;
    QSize m_designSize;
};

} // namespace marovi
