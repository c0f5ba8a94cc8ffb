/*
 * Paints the pictures and icons in memory, so no image files are needed. The splash, about, title
 * and background pictures start from gradientPixmap and get the name from drawBrand on top; the
 * two icon functions draw their shapes on a transparent pixmap instead. As with any QPixmap, the
 * GUI application object must exist before these are called.
 */
#include "app/UntPictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace varnolt::app {

namespace {

// The font and pen stay set on the painter afterwards. SplashPicture builds on that: its second
// line keeps the white pen and changes only size and weight.
void drawBrand(QPainter &p, const QRect &r, int pointSize, const QColor &color)
{
    QFont f = p.font();
    f.setPointSize(pointSize);
    f.setBold(true);
    p.setFont(f);
    p.setPen(color);
    p.drawText(r, Qt::AlignCenter, QStringLiteral("Varnolt"));
}

QPixmap gradientPixmap(const QSize &size, const QColor &top, const QColor &bottom)
{
    QPixmap pm(size);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    // A new QPixmap has undefined contents, so the fill must cover the whole rectangle.
    p.fillRect(pm.rect(), g);
    return pm;
}

} // namespace

QPixmap SplashPicture()
{
    QPixmap pm = gradientPixmap(QSize(420, 240), QColor(0x2F, 0x5D, 0x8A), QColor(0x12, 0x2C, 0x48));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Shifting the rectangle up by 30 moves the name's centre from about y=120 to 90. The
    // subtitle's rectangle loses its top 70 pixels, which moves its centre down by 35, to about
    // 155.
    drawBrand(p, pm.rect().adjusted(0, -30, 0, -30), 28, Qt::white);
    QFont f = p.font();
    f.setPointSize(11);
    f.setBold(false);
    p.setFont(f);
    p.drawText(pm.rect().adjusted(0, 70, 0, 0), Qt::AlignCenter, QStringLiteral("住房改革支出预决算报表"));
    return pm;
}

QPixmap AboutPicture()
{
    QPixmap pm = gradientPixmap(QSize(320, 140), QColor(0xE9, 0xF0, 0xF7), QColor(0xC4, 0xD6, 0xE8));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    drawBrand(p, pm.rect(), 22, QColor(0x1D, 0x3F, 0x63));
    return pm;
}

QPixmap TitlePicture(int width)
{
    QPixmap pm = gradientPixmap(QSize(qMax(width, 200), 48), QColor(0x3A, 0x6E, 0xA5), QColor(0x1F, 0x46, 0x70));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    drawBrand(p, QRect(16, 0, 200, 48), 16, Qt::white);
    return pm;
}

QPixmap BackgroundPicture(const QSize &size)
{
    // A painter cannot work on a null pixmap, so an empty size is replaced by a small tile.
    const QSize s = size.isEmpty() ? QSize(16, 16) : size;
    QPixmap pm = gradientPixmap(s, QColor(0xF3, 0xF6, 0xFA), QColor(0xD5, 0xE0, 0xEC));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(0.12);
    // The lettering follows the height within limits: 400 pixels give 50 points, anything below 96
    // gives 12, and 576 or more gives 72.
    drawBrand(p, pm.rect(), qBound(12, s.height() / 8, 72), QColor(0x1D, 0x3F, 0x63));
    return pm;
}

QIcon ToolIcon(const QString &glyph, const QColor &color)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(color);
    p.setPen(color.darker(130));
    p.drawRoundedRect(QRectF(2, 2, 28, 28), 6, 6);
    QFont f = p.font();
    // A pixel size, unlike a point size, keeps the glyph in proportion to the 32-pixel tile at any
    // screen resolution.
    f.setPixelSize(16);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(pm.rect(), Qt::AlignCenter, glyph);
    return QIcon(pm);
}

QIcon TreeImage(int index)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Indexes 0 and 1 share a shape and differ in fill, and 4 is the box of 2 with a tick added.
    // Any index without its own case, known or not, gets the page; only 6 is tinted.
    switch (index) {
    case 0:
    case 1:
        p.setBrush(index == 0 ? QColor(0xE8, 0xB9, 0x4A) : QColor(0xF2, 0xCF, 0x73));
        p.setPen(QColor(0xA0, 0x78, 0x20));
        p.drawRect(1, 4, 13, 10);
        p.drawRect(1, 2, 6, 2);
        break;
    case 2:
    case 4:
        p.setBrush(Qt::white);
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.drawRect(2, 2, 11, 11);
        if (index == 4) {
            QPen pen(QColor(0x20, 0x80, 0x30), 2);
            p.setPen(pen);
            p.drawLine(4, 8, 7, 11);
            p.drawLine(7, 11, 12, 4);
        }
        break;
    case 7:
        p.setBrush(QColor(0x5B, 0x8F, 0xC9));
        p.setPen(QColor(0x2C, 0x55, 0x85));
        p.drawEllipse(2, 2, 12, 12);
        break;
    default:
        p.setBrush(index == 6 ? QColor(0xD8, 0xE8, 0xFF) : Qt::white);
        p.setPen(QColor(0x50, 0x60, 0x70));
        p.drawRect(3, 1, 10, 14);
        p.drawLine(5, 5, 11, 5);
        p.drawLine(5, 8, 11, 8);
        p.drawLine(5, 11, 9, 11);
        break;
    }
    return QIcon(pm);
}

} // namespace varnolt::app
