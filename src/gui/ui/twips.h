// Positions of the design in twips (1/1440 inch), turned into pixels at the
// screen's logical resolution.
#pragma once

#include <QWidget>

namespace marovi {

// value twips in pixels for widget's screen.
inline int twips(const QWidget *widget, int value)
{
    return qRound(value * widget->logicalDpiX() / 1440.0);
}

// Places widget at its design position, in twips from its parent's top left
// corner.
inline void placeTwips(QWidget *widget, int left, int top, int width, int height)
{
    widget->setGeometry(twips(widget, left), twips(widget, top), twips(widget, width),
                        twips(widget, height));
}

} // namespace marovi
