/*
 * Draws every updater picture at run time on a sixteen-unit grid scaled to the pixmap size, so a
 * 32-pixel pixmap uses two pixels per unit. One base picture, a rounded square with a speech
 * bubble, is shared by all icons. Each icon adds its own marks through a drawing callback and
 * comes in several sizes. The popup banner is drawn separately, at the screen's pixel ratio.
 */
#include "updater/UpdaterIcons.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace corvane::updater {

namespace {

const QColor kBlue(0x1f, 0x5f, 0xbf);
const QColor kLight(0xe8, 0xf0, 0xff);
const QColor kGreen(0x2e, 0xa0, 0x43);

// The normal picture: a speech bubble on a blue ground, at `size` pixels.
void drawBase(QPainter& p, int size)
{
    // Every coordinate below is in grid units times s; at 48 pixels s is 3, so the ground spans
    // 1.5 to 46.5 pixels.
    const qreal s = size / 16.0;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawRoundedRect(QRectF(0.5 * s, 0.5 * s, 15 * s, 15 * s), 3 * s, 3 * s);
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(2.5 * s, 3 * s, 9 * s, 6.5 * s), 2 * s, 2 * s);
    bubble.moveTo(4.5 * s, 9 * s);
    bubble.lineTo(4 * s, 12 * s);
    bubble.lineTo(7 * s, 9 * s);
    p.setBrush(Qt::white);
    // Simplifying merges the tail with the rounded rectangle into one outline, so the join is
    // filled as a single shape.
    p.drawPath(bubble.simplified());
}

QPixmap frame(int size, const std::function<void(QPainter&, qreal)>& extra)
{
    QPixmap pixmap(size, size);
    // The transparent fill keeps the corners outside the rounded ground clear.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    drawBase(p, size);
    // The callback gets the same scale factor as the base picture, so its marks line up at every
    // size.
    if (extra)
        extra(p, size / 16.0);
    return pixmap;
}

QIcon icon(const std::function<void(QPainter&, qreal)>& extra = {})
{
    QIcon result;
    for (int size : { 16, 32, 48 })
        result.addPixmap(frame(size, extra));
    return result;
}

} // namespace

QList<QIcon> makeTrayIcons()
{
    QList<QIcon> icons;
    icons.reserve(IconCount);
    // One plain icon, sixteen level icons and four animation icons make the 21 that IconCount
    // reserves.
    icons.append(icon());
    // The level bar at the right edge, one pixel higher per icon.
    for (int level = 1; level <= 16; ++level) {
        icons.append(icon([level](QPainter& p, qreal s) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 90));
            p.drawRect(QRectF(12.5 * s, 0, 3.5 * s, 16 * s));
            p.setBrush(kGreen);
            // The green bar grows up from the bottom inside the darker track: level 5 fills y from
            // 11 to 16 units.
            p.drawRect(QRectF(13 * s, (16 - level) * s, 3 * s, level * s));
        }));
    }
    // The animation: an arrow that drops into the bubble.
    for (int step = 0; step < 4; ++step) {
        icons.append(icon([step](QPainter& p, qreal s) {
            // The arrow moves down 2.5 units per frame: y is 1, 3.5, 6 and 8.5, so its tip at y +
            // 5 ends at 13.5.
            const qreal y = (1 + 2.5 * step) * s;
            QPainterPath arrow;
            arrow.moveTo(12 * s, y + 5 * s);
            arrow.lineTo(9 * s, y + 2 * s);
            arrow.lineTo(11 * s, y + 2 * s);
            arrow.lineTo(11 * s, y - 1 * s);
            arrow.lineTo(13 * s, y - 1 * s);
            arrow.lineTo(13 * s, y + 2 * s);
            arrow.lineTo(15 * s, y + 2 * s);
            arrow.closeSubpath();
            p.setPen(QPen(kBlue, 0.8 * s));
            p.setBrush(kGreen);
            p.drawPath(arrow);
        }));
    }
    return icons;
}

QIcon programIcon()
{
    return icon([](QPainter& p, qreal s) {
        p.setPen(QPen(kBlue, 1.2 * s));
        p.setBrush(kLight);
        p.drawEllipse(QRectF(9.5 * s, 9.5 * s, 6 * s, 6 * s));
        p.drawLine(QPointF(12.5 * s, 10.5 * s), QPointF(12.5 * s, 14 * s));
        p.drawLine(QPointF(11 * s, 12.5 * s), QPointF(12.5 * s, 14 * s));
        p.drawLine(QPointF(14 * s, 12.5 * s), QPointF(12.5 * s, 14 * s));
    });
}

QPixmap popupBanner(const QSize& size, qreal devicePixelRatio)
{
    // The pixmap holds the size times the ratio in device pixels, while drawing uses logical
    // coordinates; 200 by 40 at ratio 2 gives 400 by 80 pixels.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 0, size.width(), 0);
    ground.setColorAt(0, kBlue);
    ground.setColorAt(1, kLight);
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 4, 4);
    const QPixmap mark = frame(16, {});
    // The 16-pixel mark sits 4 from the left and is centred vertically; the text starts at 26 and
    // stops 4 before the right edge.
    p.drawPixmap(QPointF(4, (size.height() - 16) / 2.0), mark);
    QFont font = p.font();
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(26, 0, size.width() - 30, size.height()), Qt::AlignVCenter | Qt::AlignLeft,
        QCoreApplication::translate("TfrmPopup", "Corvane SMS update"));
    return pixmap;
}

QIcon closeIcon()
{
    QIcon result;
    for (int size : { 16, 32 }) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = size / 16.0;
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.8 * s, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4 * s, 4 * s), QPointF(12 * s, 12 * s));
        p.drawLine(QPointF(12 * s, 4 * s), QPointF(4 * s, 12 * s));
        result.addPixmap(pixmap);
    }
    return result;
}

} // namespace corvane::updater
