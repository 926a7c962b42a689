/*
 * Draws every ribbon button picture in code, so no image files are needed. Draw gives each picture
 * a transparent 64×64 pixmap with a device pixel ratio of 2. The painter therefore works in 32×32
 * logical units and the icons stay sharp on high-density screens. Document, Square, Wave, Gear and
 * Letter build the common shapes from that. RibbonIconFor picks a shape and a colour from a small
 * shared palette for each RibbonIcon. RibbonIcon::None, and any value not listed in the switch,
 * yields an empty QIcon.
 */
#include "analyzer/qt/RibbonIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace analyzer::qt {

namespace {

constexpr int kSize = 32;

// A simple flat picture on a transparent square.
QIcon Draw(const std::function<void(QPainter&)>& paint)
{
    // Twice kSize in pixels, combined with the ratio of 2, keeps the drawing coordinates at 0 to
    // 32.
    QPixmap pm(kSize * 2, kSize * 2);
    pm.setDevicePixelRatio(2.0);
    // The pixmap starts transparent so only the drawn shape shows on the ribbon.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    return QIcon(pm);
}

QIcon Document(const QColor& accent, const std::function<void(QPainter&)>& mark)
{
    return Draw([&](QPainter& p) {
        p.setPen(QPen(QColor(90, 90, 90), 1.2));
        p.setBrush(QColor(250, 250, 250));
        QPainterPath page;
        // The outline runs from (7,3) to (20,3) and then slants to (26,9), cutting off a 6-unit
        // corner as a folded page.
        page.moveTo(7, 3);
        page.lineTo(20, 3);
        page.lineTo(26, 9);
        page.lineTo(26, 29);
        page.lineTo(7, 29);
        page.closeSubpath();
        p.drawPath(page);
        // The accent pen is set after the page is drawn, so the mark is stroked with rounded ends
        // and no fill.
        p.setPen(QPen(accent, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        mark(p);
    });
}

QIcon Square(const QColor& c)
{
    return Draw([c](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        // The square runs from 7 to 25 on both axes, which centres it on (16,16).
        p.drawRoundedRect(QRectF(7, 7, 18, 18), 2, 2);
    });
}

QIcon Wave(const QColor& c, bool twice)
{
    return Draw([c, twice](QPainter& p) {
        p.setPen(QPen(QColor(80, 80, 80), 1));
        p.drawRect(QRectF(3, 5, 26, 22));
        QPainterPath path;
        path.moveTo(4, 16);
        const int cycles = twice ? 2 : 1;
        // It takes 25 samples from x = 4 to 28 with an amplitude of 8, so y stays between 8 and
        // 24, inside the frame's 5 to 27. With one cycle, sample x = 6 gives sin(π/2) = 1 and so y
        // = 8.
        for (int x = 0; x <= 24; ++x)
            path.lineTo(4 + x, 16 - 8 * std::sin(x / 24.0 * cycles * 2 * 3.14159265));
        p.setPen(QPen(c, 2));
        p.drawPath(path);
    });
}

QIcon Gear(const QColor& c)
{
    return Draw([c](QPainter& p) {
        p.setPen(QPen(c, 4, Qt::SolidLine, Qt::FlatCap));
        for (int i = 0; i < 8; ++i) {
            // Eight teeth 45° apart, each a thick flat-capped stroke from radius 9 to 13 around
            // (16,16), just outside the ring of radius 8.
            const double a = i * 3.14159265 / 4;
            p.drawLine(QPointF(16 + 9 * std::cos(a), 16 + 9 * std::sin(a)),
                       QPointF(16 + 13 * std::cos(a), 16 + 13 * std::sin(a)));
        }
        p.setPen(QPen(c, 3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(16, 16), 8, 8);
    });
}

QIcon Letter(const QColor& c, const QString& text)
{
    return Draw([c, text](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QRectF(3, 3, 26, 26));
        QFont f = p.font();
        f.setBold(true);
        f.setPixelSize(16);
        p.setFont(f);
        p.setPen(Qt::white);
        // The text is centred in the same 26×26 rectangle as the circle and drawn in 16-pixel bold
        // white.
        p.drawText(QRectF(3, 3, 26, 26), Qt::AlignCenter, text);
    });
}

} // namespace

QIcon RibbonIconFor(RibbonIcon icon)
{
    // These four colours are shared, so buttons with the same colour look related.
    const QColor blue(30, 100, 200), green(40, 150, 60), red(200, 50, 40), orange(220, 130, 20);
    switch (icon) {
    case RibbonIcon::About: return Letter(blue, QStringLiteral("i"));
    case RibbonIcon::Manual: return Letter(green, QStringLiteral("?"));
    case RibbonIcon::Home: return Letter(orange, QStringLiteral("W"));
    case RibbonIcon::InstrumentSettings: return Gear(blue);
    case RibbonIcon::SoftwareSettings: return Gear(green);
    case RibbonIcon::RecordSettings: return Gear(orange);
    case RibbonIcon::PrintSettings: return Gear(QColor(90, 90, 90));
    case RibbonIcon::Open:
        return Document(blue, [](QPainter& p) {
            // The shaft runs from y = 24 up to 11 and the chevron's tip is at y = 10, so the arrow
            // points up; Save mirrors it pointing down.
            p.drawLine(QPointF(16.5, 24), QPointF(16.5, 11));
            p.drawPolyline(QPolygonF({QPointF(11.5, 15), QPointF(16.5, 10), QPointF(21.5, 15)}));
        });
    case RibbonIcon::Save:
        return Document(green, [](QPainter& p) {
            p.drawLine(QPointF(16.5, 10), QPointF(16.5, 23));
            p.drawPolyline(QPolygonF({QPointF(11.5, 19), QPointF(16.5, 24), QPointF(21.5, 19)}));
        });
    case RibbonIcon::Print:
        return Draw([](QPainter& p) {
            p.setPen(QPen(QColor(70, 70, 70), 1.2));
            p.setBrush(QColor(250, 250, 250));
            p.drawRect(QRectF(9, 3, 14, 10));
            p.setBrush(QColor(120, 130, 145));
            p.drawRoundedRect(QRectF(3, 12, 26, 11), 2, 2);
            p.setBrush(QColor(250, 250, 250));
            // The lower sheet is drawn after the grey body, so it overlaps the body as paper
            // coming out.
            p.drawRect(QRectF(9, 19, 14, 10));
        });
    case RibbonIcon::Export:
        return Document(orange, [](QPainter& p) {
            // Three horizontal strokes stand for lines of text on the page.
            for (int y : {11, 16, 21})
                p.drawLine(QPointF(10.5, y), QPointF(22.5, y));
        });
    case RibbonIcon::IntegralClear: return Letter(QColor(120, 120, 120), QStringLiteral("0"));
    case RibbonIcon::IntegralStart: return Letter(green, QStringLiteral("∫"));
    case RibbonIcon::IntegralStop: return Letter(red, QStringLiteral("∫"));
    case RibbonIcon::Single: return Wave(blue, false);
    case RibbonIcon::Continuous: return Wave(green, true);
    case RibbonIcon::Stop: return Square(red);
    case RibbonIcon::Calibrate: return Gear(red);
    case RibbonIcon::Zoom:
        return Draw([blue](QPainter& p) {
            p.setPen(QPen(blue, 3));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(13, 13), 8, 8);
            // The handle leaves the lens along the diagonal, from (19,19) to (28,28).
            p.drawLine(QPointF(19, 19), QPointF(28, 28));
        });
    case RibbonIcon::RecordStart:
        return Draw([red](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(red);
            p.drawEllipse(QPointF(16, 16), 11, 11);
        });
    case RibbonIcon::RecordStop: return Square(QColor(70, 70, 70));
    case RibbonIcon::Statistics:
        // Three bars of a chart on a base line.
        return Draw([blue, green, orange](QPainter& p) {
            p.setPen(QPen(QColor(80, 80, 80), 1.5));
            p.drawLine(QPointF(4, 28), QPointF(28, 28));
            p.setPen(Qt::NoPen);
            p.setBrush(blue);
            p.drawRect(QRectF(6, 14, 5, 13));
            p.setBrush(green);
            p.drawRect(QRectF(13.5, 6, 5, 21));
            p.setBrush(orange);
            p.drawRect(QRectF(21, 18, 5, 9));
        });
    // None breaks out of the switch to the empty icon below.
    case RibbonIcon::None: break;
    }
    return QIcon();
}

} // namespace analyzer::qt
