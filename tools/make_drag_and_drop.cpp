// Writes "dragAndDrop.png", the picture an untitled window shows in its empty preview: a
// dashed drop zone with an arrow falling into an open tray and a strip of film above it,
// light grey on the dark preview background. Drawn with shapes only (no text, no fonts),
// antialiased on a fixed canvas, so every build makes the same file.
// Run at build time: make_drag_and_drop OUTPUT_FILE. Written under a temporary name and
// renamed, so an interrupted build leaves no half-written picture behind.

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cstdio>

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 540;

void drawDropZone(QPainter &painter)
{
    QPen pen(QColor(150, 150, 150));
    pen.setWidthF(4.0);
    pen.setStyle(Qt::CustomDashLine);
    pen.setDashPattern({6.0, 4.0});
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(60, 50, kWidth - 120, kHeight - 100), 28, 28);
}

void drawFilmStrip(QPainter &painter)
{
    const QRectF strip(kWidth / 2.0 - 120, 110, 240, 96);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(150, 150, 150));
    painter.drawRoundedRect(strip, 10, 10);
    // Sprocket holes along both edges.
    painter.setBrush(QColor(38, 38, 40));
    for (int i = 0; i < 8; ++i) {
        const double x = strip.left() + 16 + i * 28.5;
        painter.drawRoundedRect(QRectF(x, strip.top() + 8, 14, 10), 2, 2);
        painter.drawRoundedRect(QRectF(x, strip.bottom() - 18, 14, 10), 2, 2);
    }
    // Three frames.
    for (int i = 0; i < 3; ++i)
        painter.drawRoundedRect(QRectF(strip.left() + 14 + i * 72, strip.top() + 26, 68, 44), 4, 4);
}

void drawArrowIntoTray(QPainter &painter)
{
    const double cx = kWidth / 2.0;
    QPen pen(QColor(200, 200, 200));
    pen.setWidthF(14.0);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(QPointF(cx, 232), QPointF(cx, 372));
    QPainterPath head;
    head.moveTo(cx - 46, 330);
    head.lineTo(cx, 376);
    head.lineTo(cx + 46, 330);
    painter.drawPath(head);

    QPainterPath tray;
    tray.moveTo(cx - 130, 340);
    tray.lineTo(cx - 130, 430);
    tray.lineTo(cx + 130, 430);
    tray.lineTo(cx + 130, 340);
    pen.setColor(QColor(150, 150, 150));
    pen.setWidthF(10.0);
    painter.setPen(pen);
    painter.drawPath(tray);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_drag_and_drop OUTPUT_FILE\n");
        return 2;
    }
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(38, 38, 40));
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        drawDropZone(painter);
        drawFilmStrip(painter);
        drawArrowIntoTray(painter);
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    const QString temporary = output + QStringLiteral(".part");
    QFile::remove(temporary);
    if (!image.save(temporary, "PNG")) {
        std::fprintf(stderr, "make_drag_and_drop: cannot write %s\n", argv[1]);
        return 1;
    }
    QFile::remove(output);
    if (!QFile::rename(temporary, output)) {
        std::fprintf(stderr, "make_drag_and_drop: cannot rename to %s\n", argv[1]);
        return 1;
    }
    return 0;
}
