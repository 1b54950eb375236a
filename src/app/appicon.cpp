/*
 * Paints the program's icon in code. drawIcon renders one square pixmap, a rounded red gradient
 * tile with a white stroked "M". appIcon gathers eight such renderings at fixed pixel sizes into
 * one QIcon, so a size can be chosen from them.
 */
#include "app/appicon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace marovi {

namespace {
QPixmap drawIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased edge inside the pixmap; for size 16 the box is
    // 15×15 at (0.5, 0.5).
    const QRectF box(0.5, 0.5, size - 1.0, size - 1.0);
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, QColor(214, 40, 40));
    fill.setColorAt(1, QColor(140, 0, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, size * 0.2, size * 0.2);

    // A stylised "M": two peaks over a baseline.
    QPainterPath mark;
    const double l = size * 0.22, r = size * 0.78, top = size * 0.26, bottom = size * 0.76;
    mark.moveTo(l, bottom);
    mark.lineTo(l, top);
    mark.lineTo(size * 0.5, size * 0.56);
    mark.lineTo(r, top);
    mark.lineTo(r, bottom);
    // The stroke width scales with size but never drops below 1.5: 1.76 at 16 px, 28.16 at 256 px.
    QPen pen(Qt::white, qMax(1.5, size * 0.11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(mark);
    return pixmap;
}
} // namespace

QIcon appIcon()
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(drawIcon(size));
    return icon;
}

} // namespace marovi
