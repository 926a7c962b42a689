/*
 * Draws the launcher's background and window icon as vectors with QPainter. DrawBackground paints
 * a diagonal gradient and a rounded measuring screen with a dotted grid, three phase waves and the
 * text lines. It finishes with a three-colour rule under the heading, all at fixed coordinates of
 * the window layout, and saves and restores the painter around this. LauncherIcon reuses DrawWaves
 * on a tile at four sizes, each with its own painter.
 */
#include "setup/qt/Background.h"

#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <cmath>
#include <numbers>

namespace setup::qt {

namespace {

// The colours of the three phases, as on the instrument's screen.
const QColor kPhase[3] = {QColor(0xf2, 0xc1, 0x2e), QColor(0x3c, 0xd0, 0x70), QColor(0xe8, 0x4a, 0x3c)};

// One cycle and a half of a sine wave in `box`, shifted by `phase` radians.
QPainterPath Wave(const QRectF& box, double phase, double amplitude)
{
    QPainterPath path;
    // 240 segments over one and a half cycles make 160 per cycle; i runs to steps inclusive, so
    // the path ends on the box's right edge.
    const int steps = 240;
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        // The sine's argument runs from phase to 3π plus phase. An amplitude of 0.8 keeps the
        // peaks a tenth of the height inside the box. The subtraction turns positive values
        // upward, because y grows downward.
        const double y = box.center().y() - amplitude * box.height() / 2 *
                                                std::sin(3 * std::numbers::pi * t + phase);
        const QPointF p(box.left() + t * box.width(), y);
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    return path;
}

void DrawWaves(QPainter& painter, const QRectF& box, double width)
{
    for (int k = 0; k < 3; ++k) {
        QColor glow = kPhase[k];
        glow.setAlpha(60);
        // Phases 0, −2π/3 and −4π/3 set the waves a third of a cycle apart.
        const QPainterPath path = Wave(box, -k * 2 * std::numbers::pi / 3, 0.8);
        // Each wave is drawn twice: a translucent stroke (alpha 60, 3.5 times the width) as a
        // glow, then the solid line on top.
        painter.setPen(QPen(glow, width * 3.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(path);
        painter.setPen(QPen(kPhase[k], width, Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(path);
    }
}

} // namespace

void DrawBackground(QPainter& painter, const QSize& size)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the gradient fill follows size; everything below uses fixed pixel positions for the 546
    // by 319 client area.
    const QRectF all(QPointF(0, 0), size);

    QLinearGradient sky(all.topLeft(), all.bottomRight());
    sky.setColorAt(0, QColor(0x0b, 0x1f, 0x3a));
    sky.setColorAt(0.55, QColor(0x10, 0x3a, 0x66));
    sky.setColorAt(1, QColor(0x07, 0x16, 0x2b));
    painter.fillRect(all, sky);

    // The measuring screen: a grid with the three waves.
    const QRectF screen(22, 112, 280, 150);
    QRadialGradient light(screen.center(), screen.width() * 0.7);
    light.setColorAt(0, QColor(0x12, 0x4a, 0x7a));
    light.setColorAt(1, QColor(0x08, 0x20, 0x3c));
    painter.setPen(QPen(QColor(0x5f, 0x8c, 0xb8), 1.2));
    painter.setBrush(light);
    painter.drawRoundedRect(screen, 6, 6);
    painter.setPen(QPen(QColor(0x2c, 0x5a, 0x86), 0.6, Qt::DotLine));
    // Starting at 1 and stopping before 10 and 6 draws only the inner lines, ten columns and six
    // rows, kept 4 pixels inside the rounded border.
    for (int i = 1; i < 10; ++i) {
        const double x = screen.left() + screen.width() * i / 10;
        painter.drawLine(QPointF(x, screen.top() + 4), QPointF(x, screen.bottom() - 4));
    }
    for (int i = 1; i < 6; ++i) {
        const double y = screen.top() + screen.height() * i / 6;
        painter.drawLine(QPointF(screen.left() + 4, y), QPointF(screen.right() - 4, y));
    }
    painter.setPen(QPen(QColor(0x6f, 0x9c, 0xc8), 0.8));
    painter.drawLine(QPointF(screen.left() + 4, screen.center().y()),
                     QPointF(screen.right() - 4, screen.center().y()));
    // The waves are inset 10 by 12 pixels, which gives a 260 by 126 box.
    DrawWaves(painter, screen.adjusted(10, 12, -10, -12), 2.0);

    // The maker and the product.
    painter.setPen(Qt::white);
    QFont name(QStringLiteral("DejaVu Sans"));
    name.setPixelSize(40);
    name.setBold(true);
    name.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    painter.setFont(name);
    painter.drawText(QPointF(22, 52), QStringLiteral("VEXLO"));

    QFont product = name;
    product.setPixelSize(17);
    product.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    painter.setFont(product);
    painter.setPen(QColor(0xf2, 0xc1, 0x2e));
    painter.drawText(QPointF(24, 76), QStringLiteral("TQX4870 PLUS"));

    QFont line(QStringLiteral("Sans Serif"));
    line.setPixelSize(13);
    painter.setFont(line);
    painter.setPen(QColor(0xd8, 0xe6, 0xf4));
    painter.drawText(QPointF(24, 97), QString::fromUtf8("三相功率分析仪 · Three-phase Power Analyzer"));

    QFont heading = line;
    heading.setPixelSize(20);
    heading.setBold(true);
    painter.setFont(heading);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(328, 70, 193, 30), Qt::AlignHCenter | Qt::AlignVCenter,
                     QString::fromUtf8("安装 / Setup"));

    // A thin line in the three phase colours under the heading.
    for (int k = 0; k < 3; ++k) {
        painter.setPen(QPen(kPhase[k], 2));
        // The 193-pixel heading width is split into three segments of about 64.3 pixels, each
        // shortened 2 pixels at both ends.
        const double x = 328 + k * 193.0 / 3;
        painter.drawLine(QPointF(x + 2, 104), QPointF(x + 193.0 / 3 - 2, 104));
    }
    painter.restore();
}

QIcon LauncherIcon()
{
    QIcon icon;
    for (int side : {16, 32, 48, 64}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x0b, 0x1f, 0x3a));
        painter.drawRoundedRect(QRectF(0, 0, side, side), side / 6.0, side / 6.0);
        // For side 16, m is 2, so the wave box is 12 by 10 starting at (2, 3), with a stroke width
        // of 0.8.
        const double m = side / 8.0;
        DrawWaves(painter, QRectF(m, m * 1.5, side - 2 * m, side - 3 * m), side / 20.0);
        // The painter must end before addPixmap, so the drawing is complete in the pixmap.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace setup::qt
