/*
 * Paints every ShellImage as a vector drawing on a 20-by-20 logical grid and returns it as a
 * QIcon. shellIcon prepares a transparent high-density pixmap and a painter, and draw picks the
 * picture with a switch. Several cases reuse the helpers person, page, bubble and phone. Each
 * helper sets its own brush and pen before painting, so a case can call helpers in any order.
 * Colours come from one small palette shared by all images.
 */
#include "client/shell/ShellIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

using namespace Qt::StringLiterals;

namespace corvane::shell {

namespace {

// Logical edge length of every icon. All coordinates in draw and its helpers lie within 0..kSize.
constexpr int kSize = 20;

// The shared palette. kInk outlines most shapes, and kPaper fills light areas such as pages, phone
// screens and the gear's hole.
const QColor kInk(0x1F, 0x3A, 0x5F);
const QColor kBlue(0x2C, 0x6F, 0xC9);
const QColor kLightBlue(0xA9, 0xCB, 0xF2);
const QColor kGreen(0x2E, 0x9E, 0x4F);
const QColor kGrey(0x9A, 0xA3, 0xAE);
const QColor kAmber(0xF0, 0xA8, 0x30);
const QColor kRed(0xC8, 0x3C, 0x3C);
const QColor kPaper(0xFB, 0xFC, 0xFE);

// Draws a head-and-shoulders figure centred horizontally on at and scaled by scale. The head is a
// 6-unit circle whose top is 8 units above at, and the body is a curve from 6 units left to 6
// units right at 6 units below. With scale 0.7 at (10, 11), the figure spans x 5.8..14.2 and y
// 5.4..15.2.
void person(QPainter& p, QPointF at, qreal scale, const QColor& fill)
{
    p.setBrush(fill);
    p.setPen(QPen(kInk, 1.0));
    p.drawEllipse(QRectF(at.x() - 3 * scale, at.y() - 8 * scale, 6 * scale, 6 * scale));
    QPainterPath body;
    body.moveTo(at.x() - 6 * scale, at.y() + 6 * scale);
    body.cubicTo(at.x() - 6 * scale, at.y() - 2 * scale, at.x() + 6 * scale, at.y() - 2 * scale, at.x() + 6 * scale,
                 at.y() + 6 * scale);
    // Closing the subpath joins the curve's ends with a straight edge, which gives the body a flat
    // base.
    body.closeSubpath();
    p.drawPath(body);
}

void page(QPainter& p, const QRectF& r)
{
    p.setBrush(kPaper);
    p.setPen(QPen(kInk, 1.0));
    p.drawRoundedRect(r, 1.5, 1.5);
}

// The speech bubble fills most of the icon. The tail triangle is merged with united, so the
// outline is stroked as one shape with no seam where the tail meets the bubble.
void bubble(QPainter& p, const QColor& fill)
{
    QPainterPath b;
    b.addRoundedRect(QRectF(2, 3, 16, 11), 3, 3);
    QPainterPath tail;
    tail.moveTo(5, 13);
    tail.lineTo(4, 18);
    tail.lineTo(10, 13);
    tail.closeSubpath();
    b = b.united(tail);
    p.setBrush(fill);
    p.setPen(QPen(kInk, 1.0));
    p.drawPath(b);
}

// A handset in the given body colour, with a paper screen and an ink button below it.
void phone(QPainter& p, const QColor& body)
{
    p.setBrush(body);
    p.setPen(QPen(kInk, 1.0));
    p.drawRoundedRect(QRectF(6, 1.5, 9, 17), 2, 2);
    p.setBrush(kPaper);
    // The screen and the button get no outline. The pen stays off until the caller sets another,
    // as SpeedSettings does.
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(7.5, 4, 6, 9));
    p.setBrush(kInk);
    p.drawEllipse(QRectF(9.5, 14.6, 2, 2));
}

// The switch has no default case, so an image without a case leaves the pixmap transparent.
void draw(QPainter& p, ShellImage image)
{
    switch (image) {
    case ShellImage::Contacts: {
        QRectF book(3, 2, 14, 16);
        p.setBrush(kBlue);
        p.setPen(QPen(kInk, 1.0));
        p.drawRoundedRect(book, 1.5, 1.5);
        person(p, QPointF(10, 11), 0.7, kPaper);
        break;
    }
    case ShellImage::Groups:
        person(p, QPointF(6.5, 11), 0.7, kLightBlue);
        person(p, QPointF(13.5, 11), 0.7, kLightBlue);
        person(p, QPointF(10, 14), 0.75, kBlue);
        break;
    case ShellImage::FormFields: {
        const QRectF r(2, 4, 16, 12);
        page(p, r);
        // The glyph size is set in pixels so that it follows the 20-unit grid rather than the
        // screen's point size.
        QFont f(u"Sans"_s);
        f.setBold(true);
        f.setPixelSize(10);
        p.setFont(f);
        p.setPen(kBlue);
        // drawText uses the current pen colour, so the glyph is blue and centred in the page.
        p.drawText(r, Qt::AlignCenter, u"#A#"_s);
        break;
    }
    case ShellImage::Phrases:
        bubble(p, kLightBlue);
        p.setPen(QPen(kInk, 1.2));
        p.drawLine(QPointF(6, 8.5), QPointF(14, 8.5));
        break;
    case ShellImage::Messages: {
        const QRectF r(2, 4, 16, 12);
        page(p, r);
        p.setPen(QPen(kInk, 1.0));
        // Two lines from the top corners meet in the middle and draw an envelope flap.
        p.drawLine(QPointF(2.5, 4.5), QPointF(10, 11));
        p.drawLine(QPointF(17.5, 4.5), QPointF(10, 11));
        break;
    }
    case ShellImage::Options: {
        p.setPen(Qt::NoPen);
        p.setBrush(kGrey.darker(130));
        QPainterPath gear;
        const QPointF c(10, 10);
        // Eight teeth at 45-degree steps. Each tooth is a 3.6-by-4 rectangle from 9 to 5 units
        // above the centre, rotated about c and merged into one path.
        for (int i = 0; i < 8; ++i) {
            QTransform t;
            t.translate(c.x(), c.y());
            t.rotate(i * 45.0);
            QPainterPath tooth;
            tooth.addRect(QRectF(-1.8, -9, 3.6, 4));
            gear = gear.united(t.map(tooth));
        }
        // The body's radius of 6.5 passes the teeth's inner ends at 5, so after simplified the
        // teeth and the body form one filled outline.
        gear.addEllipse(c, 6.5, 6.5);
        p.drawPath(gear.simplified());
        p.setBrush(kPaper);
        p.drawEllipse(c, 2.6, 2.6);
        break;
    }
    case ShellImage::About:
    case ShellImage::Help: {
        // About and Help share the disc and differ only in colour and glyph.
        p.setBrush(image == ShellImage::About ? kBlue : kGreen);
        p.setPen(QPen(kInk, 1.0));
        p.drawEllipse(QRectF(2, 2, 16, 16));
        QFont f(u"Serif"_s);
        f.setBold(true);
        f.setPixelSize(13);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(2, 2, 16, 16), Qt::AlignCenter, image == ShellImage::About ? u"i"_s : u"?"_s);
        break;
    }
    case ShellImage::Clear:
        p.setPen(QPen(kRed, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5, 5), QPointF(15, 15));
        p.drawLine(QPointF(15, 5), QPointF(5, 15));
        break;
    case ShellImage::PickRecipients: {
        const QRectF book(2, 3, 12, 14);
        p.setBrush(kBlue);
        p.setPen(QPen(kInk, 1.0));
        p.drawRoundedRect(book, 1.5, 1.5);
        person(p, QPointF(8, 12), 0.55, kPaper);
        // A green plus at the right overlaps the book's edge, which marks adding recipients.
        p.setPen(QPen(kGreen, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(15.5, 7), QPointF(15.5, 15));
        p.drawLine(QPointF(11.5, 11), QPointF(19.5, 11));
        break;
    }
    case ShellImage::Buy:
        p.setBrush(kAmber);
        // An amber coin with a slightly lighter outline and a plus sign drawn over it.
        p.setPen(QPen(kInk.lighter(120), 1.0));
        p.drawEllipse(QRectF(3, 3, 14, 14));
        p.setPen(QPen(kInk, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10, 6.5), QPointF(10, 13.5));
        p.drawLine(QPointF(6.5, 10), QPointF(13.5, 10));
        break;
    case ShellImage::Send: {
        QPainterPath plane;
        // The paper plane's nose is at (18, 2.5). The extra line from (10, 11) to the nose draws
        // the fold.
        plane.moveTo(2, 9);
        plane.lineTo(18, 2.5);
        plane.lineTo(13, 17.5);
        plane.lineTo(10, 11);
        plane.closeSubpath();
        p.setBrush(kBlue);
        p.setPen(QPen(kInk, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(plane);
        p.drawLine(QPointF(10, 11), QPointF(18, 2.5));
        break;
    }
    case ShellImage::Schedule:
        p.setBrush(kPaper);
        p.setPen(QPen(kInk, 1.2));
        // A clock face with one hand pointing up and one pointing to the lower right.
        p.drawEllipse(QRectF(2.5, 2.5, 15, 15));
        p.setPen(QPen(kBlue, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10, 10), QPointF(10, 5.5));
        p.drawLine(QPointF(10, 10), QPointF(13.5, 12));
        break;
    // The three speed-send images share the phone drawing and differ in body colour. SpeedSettings
    // adds an amber stroke across the lower right.
    case ShellImage::SpeedReady:
        phone(p, kGreen);
        break;
    case ShellImage::SpeedNoNumber:
        phone(p, kGrey);
        break;
    case ShellImage::SpeedSettings:
        phone(p, kLightBlue);
        p.setPen(QPen(kAmber.darker(130), 2.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(13, 17), QPointF(18.5, 11.5));
        break;
    }
}

} // namespace

QIcon shellIcon(ShellImage image)
{
    // The pixmap is twice the logical size with a device pixel ratio of 2. The painter still works
    // in 0..20 units, and high-density screens get a sharp 40-pixel image.
    QPixmap pixmap(kSize * 2, kSize * 2);
    pixmap.setDevicePixelRatio(2.0);
    // A new QPixmap has undefined contents, so it is cleared to transparent and only the drawn
    // shapes show.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p, image);
    // The painter is ended so that painting is finished before the pixmap is handed to QIcon.
    p.end();
    return QIcon(pixmap);
}

} // namespace corvane::shell
