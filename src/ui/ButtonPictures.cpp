/*
 * Paints the user interface's pictures with QPainter instead of loading image files. icon() asks
 * render() for each scale and state, render() prepares a painter on a 24 by 18 grid, and
 * drawGlyph() draws the shapes, with arrow() and picture() as helpers. picture() also supplies the
 * scene in the window icon and on the splash. Painter state carries over between steps, so a pen
 * or brush set by a helper stays in force until it is replaced. splash() takes the title's place
 * and size from splashTitleBox() and splashTitleFont().
 */
#include "ui/ButtonPictures.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <cmath>

namespace mf::ButtonPictures {

namespace {

constexpr int kW = 24;
constexpr int kH = 18;

const QColor kInk(0x2b, 0x4a, 0x6f);
const QColor kAccent(0x3f, 0x8f, 0x5a);
const QColor kWarn(0xc0, 0x39, 0x2b);
const QColor kGold(0xd9, 0xa4, 0x1e);
const QColor kGrey(0x9a, 0x9a, 0x9a);

// Draws the shaft, then two strokes back from the tip, each 5 units long and turned 0.6 radians to
// one side of the shaft. From (10, 9) to (21, 9) the angle is 0, and the strokes end near (16.9,
// 11.8) and (16.9, 6.2).
void arrow(QPainter& p, QPointF from, QPointF to, QColor c, double width)
{
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from, to);
    const double a = std::atan2(to.y() - from.y(), to.x() - from.x());
    const double s = 5.0;
    QPainterPath head;
    head.moveTo(to);
    head.lineTo(to - QPointF(std::cos(a - 0.6) * s, std::sin(a - 0.6) * s));
    head.moveTo(to);
    head.lineTo(to - QPointF(std::cos(a + 0.6) * s, std::sin(a + 0.6) * s));
    p.drawPath(head);
}

// The hill and the sun are placed by fractions of r, so they follow the frame's size, while the
// sun's radius of 1.6 stays fixed. It returns with no pen and with the sun's brush set, so a
// caller that draws on must set its own.
void picture(QPainter& p, QRectF r, bool grey)
{
    p.setPen(QPen(grey ? kGrey : kInk, 1.2));
    p.setBrush(grey ? QColor(0xe0, 0xe0, 0xe0) : QColor(0xcf, 0xe6, 0xf7));
    p.drawRoundedRect(r, 1.5, 1.5);
    QPainterPath hill;
    hill.moveTo(r.left() + 1, r.bottom() - 1);
    hill.lineTo(r.left() + r.width() * 0.4, r.top() + r.height() * 0.45);
    hill.lineTo(r.left() + r.width() * 0.65, r.top() + r.height() * 0.7);
    hill.lineTo(r.right() - 1, r.top() + r.height() * 0.35);
    hill.lineTo(r.right() - 1, r.bottom() - 1);
    hill.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(grey ? kGrey : kAccent);
    p.drawPath(hill);
    p.setBrush(grey ? kGrey : kGold);
    p.drawEllipse(QPointF(r.left() + r.width() * 0.75, r.top() + r.height() * 0.3), 1.6, 1.6);
}

// Works in grid units and leaves scaling to the painter. The switch has no default, so a new Glyph
// value draws nothing until it gets a case here.
void drawGlyph(QPainter& p, Glyph g, bool disabled)
{
    const QColor ink = disabled ? kGrey : kInk;
    p.setRenderHint(QPainter::Antialiasing);
    switch (g) {
    case Glyph::Exit:
    case Glyph::Close:
        p.setPen(QPen(ink, 1.4));
        p.setBrush(disabled ? QColor(0xe6, 0xe6, 0xe6) : QColor(0xf3, 0xe2, 0xc4));
        p.drawRect(QRectF(5, 2.5, 9, 13));
        arrow(p, QPointF(10, 9), QPointF(21, 9), disabled ? kGrey : kWarn, 2.0);
        break;
    case Glyph::View:
        picture(p, QRectF(2.5, 2.5, 15, 12), disabled);
        p.setPen(QPen(ink, 2.0));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(16, 9), 4, 4);
        p.drawLine(QPointF(19, 12), QPointF(22, 16));
        break;
    case Glyph::Delete: {
        const QColor c = disabled ? kGrey : kWarn;
        p.setPen(QPen(ink, 1.2));
        p.setBrush(disabled ? QColor(0xe6, 0xe6, 0xe6) : QColor(0xe8, 0xee, 0xf2));
        QPainterPath bin;
        bin.moveTo(7, 5);
        bin.lineTo(17, 5);
        bin.lineTo(15.5, 16);
        bin.lineTo(8.5, 16);
        bin.closeSubpath();
        p.drawPath(bin);
        p.drawLine(QPointF(5.5, 4), QPointF(18.5, 4));
        p.drawLine(QPointF(10, 2.5), QPointF(14, 2.5));
        p.setPen(QPen(c, 1.6));
        p.drawLine(QPointF(9.5, 7.5), QPointF(14.5, 13.5));
        p.drawLine(QPointF(14.5, 7.5), QPointF(9.5, 13.5));
        break;
    }
    case Glyph::AddThumbnails:
        // i % 2 picks the column and i / 2 the row: i = 3 gives a frame at (10.5, 9).
        for (int i = 0; i < 4; ++i)
            picture(p, QRectF(2.5 + (i % 2) * 8, 1.5 + (i / 2) * 7.5, 7, 6.5), disabled);
        p.setPen(QPen(disabled ? kGrey : kAccent, 2.2));
        p.drawLine(QPointF(20, 4), QPointF(20, 14));
        p.drawLine(QPointF(15, 9), QPointF(24, 9));
        break;
    case Glyph::StopThumbnails: {
        p.setPen(QPen(disabled ? kGrey : QColor(0x7a, 0x1a, 0x10), 1.0));
        p.setBrush(disabled ? kGrey : kWarn);
        QPolygonF oct;
        for (int i = 0; i < 8; ++i) {
            // The extra 22.5 degrees puts flat sides, not corners, at top and bottom; the first
            // corner falls near (18.9, 11.9).
            const double a = (i * 45 + 22.5) * M_PI / 180;
            oct << QPointF(12 + 7.5 * std::cos(a), 9 + 7.5 * std::sin(a));
        }
        p.drawPolygon(oct);
        p.setPen(QPen(Qt::white, 2.0));
        p.drawLine(QPointF(8.5, 9), QPointF(15.5, 9));
        break;
    }
    case Glyph::Settings: {
        p.setPen(QPen(ink, 1.2));
        p.setBrush(disabled ? QColor(0xdd, 0xdd, 0xdd) : QColor(0xc9, 0xd3, 0xdd));
        QPainterPath gear;
        for (int i = 0; i < 16; ++i) {
            const double a = i * M_PI / 8;
            const double r = (i % 2) ? 5.5 : 7.5;
            const QPointF pt(12 + r * std::cos(a), 9 + r * std::sin(a));
            if (i == 0)
                gear.moveTo(pt);
            else
                gear.lineTo(pt);
        }
        gear.closeSubpath();
        gear.addEllipse(QPointF(12, 9), 2.2, 2.2);
        // With the odd-even rule the inner circle counts as outside, which leaves a hole in the
        // middle of the gear.
        gear.setFillRule(Qt::OddEvenFill);
        p.drawPath(gear);
        break;
    }
    case Glyph::Up:
    case Glyph::Down:
    case Glyph::Back:
    case Glyph::Next: {
        QPolygonF tri;
        if (g == Glyph::Up)
            tri << QPointF(12, 2.5) << QPointF(20.5, 14.5) << QPointF(3.5, 14.5);
        else if (g == Glyph::Down)
            tri << QPointF(12, 15.5) << QPointF(20.5, 3.5) << QPointF(3.5, 3.5);
        else if (g == Glyph::Back)
            tri << QPointF(4, 9) << QPointF(18, 2) << QPointF(18, 16);
        else
            tri << QPointF(20, 9) << QPointF(6, 2) << QPointF(6, 16);
        QLinearGradient grad(0, 0, 0, kH);
        grad.setColorAt(0, disabled ? QColor(0xd8, 0xd8, 0xd8) : QColor(0x6f, 0xb3, 0xe8));
        grad.setColorAt(1, disabled ? QColor(0xb8, 0xb8, 0xb8) : QColor(0x2b, 0x6c, 0xb0));
        p.setPen(QPen(disabled ? kGrey : kInk, 1.0));
        p.setBrush(grad);
        p.drawPolygon(tri);
        break;
    }
    case Glyph::Help:
        p.setPen(QPen(ink, 1.2));
        p.setBrush(disabled ? QColor(0xe6, 0xe6, 0xe6) : QColor(0xfb, 0xe7, 0x9a));
        p.drawEllipse(QPointF(12, 9), 7.5, 7.5);
        p.setPen(ink);
        {
            QFont f = p.font();
            f.setBold(true);
            f.setPixelSize(12);
            p.setFont(f);
        }
        p.drawText(QRectF(4, 1, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
        break;
    case Glyph::Print:
        p.setPen(QPen(ink, 1.2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(7, 2, 10, 6));
        p.setBrush(disabled ? QColor(0xd0, 0xd0, 0xd0) : QColor(0xa9, 0xb7, 0xc6));
        p.drawRoundedRect(QRectF(3.5, 7, 17, 7), 1.5, 1.5);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(7, 12, 10, 4.5));
        break;
    }
}

// A ratio of 2 gives a pixmap of 48 by 36 pixels that the painter still sees as 24 by 18, provided
// the ratio is set before the painter starts. The fill is needed because a new pixmap's content is
// undefined.
QPixmap render(Glyph g, bool disabled, qreal dpr)
{
    QPixmap pm(QSize(kW, kH) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    drawGlyph(p, g, disabled);
    return pm;
}

} // namespace

QIcon icon(Glyph glyph)
{
    QIcon ic;
    for (qreal dpr : {1.0, 2.0}) {
        ic.addPixmap(render(glyph, false, dpr), QIcon::Normal);
        ic.addPixmap(render(glyph, true, dpr), QIcon::Disabled);
    }
    return ic;
}

QIcon windowIcon()
{
    QIcon ic;
    // Drawn at every size the desktop asks for: an icon never enlarges its pictures.
    for (int s : {16, 32, 48, 64, 128, 256}) {
        QPixmap pm(s, s);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The shapes below use a 24 by 24 grid: at 48 pixels the factor is 2, at 16 it is two
        // thirds.
        p.scale(s / 24.0, s / 24.0);
        p.setPen(QPen(kInk, 1.2));
        QLinearGradient frame(0, 0, 24, 24);
        frame.setColorAt(0, QColor(0x8a, 0x5a, 0x2b));
        frame.setColorAt(1, QColor(0x5a, 0x36, 0x16));
        p.setBrush(frame);
        p.drawRoundedRect(QRectF(1, 2, 22, 20), 2.5, 2.5);
        picture(p, QRectF(4, 5, 16, 14), false);
        ic.addPixmap(pm);
    }
    return ic;
}

QPixmap strip(const QSize& size)
{
    // A painter cannot work on an empty pixmap, so a side of zero or less is raised to 1.
    QPixmap pm(size.expandedTo(QSize(1, 1)));
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(0xf4, 0xf1, 0xea));
    g.setColorAt(0.55, QColor(0xe2, 0xdb, 0xcc));
    g.setColorAt(1, QColor(0xc9, 0xbe, 0xa6));
    p.fillRect(pm.rect(), g);
    p.setPen(QColor(0xa8, 0x9b, 0x80));
    p.drawLine(0, size.height() - 1, size.width(), size.height() - 1);
    return pm;
}

void stretchStrip(QLabel& label, int windowWidth)
{
    // Both numbers must count from the same left edge: a window 900 wide with the label at 10
    // needs 890. A label that already reaches that far is left alone, so a narrower window neither
    // shrinks nor redraws it.
    const int needed = windowWidth - label.x();
    if (needed <= label.width())
        return;
    label.resize(needed, label.height());
    label.setPixmap(strip(label.size()));
}

// For 480 by 120 this gives left 108, width 362.4 and height 74.4. The picture that splash() draws
// ends at about 0.73 of the height, here 88, which leaves 20 pixels between them.
QRectF splashTitleBox(const QSize& size)
{
    // Right of the picture, up to a margin at the right edge.
    const qreal left = size.height() * 0.9;
    return {left, 0, size.width() - left - size.height() * 0.08, size.height() * 0.62};
}

namespace {

// A wider desktop font draws a text smaller rather than cut off.
QFont fittedPixels(QFont font, const QString& text, qreal room)
{
    // The font must have a pixel size: one set in points reports -1 and would end the loop at
    // once. Shrinking stops at 8 pixels, even if the text is still too wide.
    while (font.pixelSize() > 8 && QFontMetricsF(font).horizontalAdvance(text) > room)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

const QString kSplashLine = QStringLiteral("Version 2.0.0  -  backgrounds and wallpapers");

} // namespace

QFont splashTitleFont(const QSize& size)
{
    QFont title = QApplication::font();
    // A height of 120 gives 30 pixels; a height of 40 would give 10 and is raised to 12. Bold is
    // set before the fitting because it changes the measured width.
    title.setPixelSize(qMax(12, size.height() * 30 / 120));
    title.setBold(true);
    return fittedPixels(title, kSplashTitle, splashTitleBox(size).width());
}

QPixmap splash(const QSize& size, qreal devicePixelRatio)
{
    QPixmap pm(size * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor(0x0c, 0x14, 0x2e));
    sky.setColorAt(1, QColor(0x2a, 0x13, 0x3d));
    const QRect area(QPoint(0, 0), size);
    p.fillRect(area, sky);
    // The fixed seed makes the same stars come out each time for a given size.
    QRandomGenerator rng(20260);
    for (int i = 0; i < 260; ++i) {
        const QPointF pt(rng.bounded(size.width()), rng.bounded(size.height()));
        const int a = 90 + rng.bounded(165);
        p.setPen(QColor(255, 255, 255, a));
        p.drawPoint(pt);
    }
    QRadialGradient nebula(QPointF(size.width() * 0.78, size.height() * 0.45), size.height() * 0.9);
    nebula.setColorAt(0, QColor(0xe0, 0x6c, 0xa0, 150));
    nebula.setColorAt(0.5, QColor(0x5a, 0x3c, 0xa8, 60));
    // The last colour continues past the radius, so it must be fully transparent or the fill would
    // tint the rest of the area.
    nebula.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(area, nebula);
    p.setPen(QColor(0xf2, 0xe9, 0xd8));
    p.setFont(splashTitleFont(size));
    p.drawText(splashTitleBox(size), Qt::AlignLeft | Qt::AlignBottom, kSplashTitle);
    QFont sub = QApplication::font();
    sub.setPixelSize(qMax(9, size.height() * 13 / 120));
    const QRectF title = splashTitleBox(size);
    p.setFont(fittedPixels(sub, kSplashLine, title.width()));
    p.setPen(QColor(0xc8, 0xc0, 0xe0));
    p.drawText(QRectF(title.left(), size.height() * 0.66, title.width(), size.height() * 0.3),
               Qt::AlignLeft | Qt::AlignTop, kSplashLine);
    p.save();
    // Moved before scaling, so the offset is not scaled too. At a height of 120 the factor is 3.2
    // and the picture spans 17.6 to 88 across.
    p.translate(size.height() * 0.12, size.height() * 0.18);
    p.scale(size.height() * 0.64 / 24.0, size.height() * 0.64 / 24.0);
    picture(p, QRectF(1, 1, 22, 20), false);
    p.restore();
    return pm;
}

QCursor handCursor(bool closed)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.3));
    p.setBrush(Qt::white);
    QPainterPath hand;
    if (closed) {
        hand.addRoundedRect(QRectF(8, 12, 16, 13), 4, 4);
        for (int i = 0; i < 4; ++i)
            hand.addRoundedRect(QRectF(8.5 + i * 4, 9, 3.6, 6), 1.8, 1.8);
    } else {
        hand.addRoundedRect(QRectF(8, 14, 16, 12), 4, 4);
        for (int i = 0; i < 4; ++i)
            hand.addRoundedRect(QRectF(8.5 + i * 4, 4 + (i == 0 || i == 3 ? 3 : 0), 3.6, 13), 1.8, 1.8);
        hand.addRoundedRect(QRectF(3, 15, 8, 3.6), 1.8, 1.8);
    }
    // The fingers overlap the palm. The winding rule makes the overlaps solid instead of holes,
    // and simplified() then merges the parts so that the pen follows only the outer outline.
    hand.setFillRule(Qt::WindingFill);
    p.drawPath(hand.simplified());
    return QCursor(pm, 16, 16);
}

} // namespace mf::ButtonPictures
