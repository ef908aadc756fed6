// Writes "audioFile.png", the 512 × 512 icon of an audio file that the audio well shows for
// music without artwork of its own and the media library shows for its M4A items: a white
// sheet with a folded corner and a pair of beamed notes. Drawn with shapes only (no text, no
// fonts), antialiased on a fixed canvas, so every build makes the same file.
// Run at build time: make_audio_file_icon OUTPUT_FILE. Written under a temporary name and
// renamed, so an interrupted build leaves no half-written picture behind.

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cstdio>

namespace {

constexpr int kSide = 512;

void drawSheet(QPainter &painter)
{
    const double left = 86, right = 426, top = 24, bottom = 488, fold = 96;
    QPainterPath sheet;
    sheet.moveTo(left, top);
    sheet.lineTo(right - fold, top);
    sheet.lineTo(right, top + fold);
    sheet.lineTo(right, bottom);
    sheet.lineTo(left, bottom);
    sheet.closeSubpath();
    painter.setPen(QPen(QColor(168, 168, 172), 4.0));
    painter.setBrush(QColor(250, 250, 250));
    painter.drawPath(sheet);

    QPainterPath corner;
    corner.moveTo(right - fold, top);
    corner.lineTo(right - fold, top + fold);
    corner.lineTo(right, top + fold);
    corner.closeSubpath();
    painter.setBrush(QColor(222, 222, 226));
    painter.drawPath(corner);
}

void drawNotes(QPainter &painter)
{
    const QColor ink(232, 62, 84);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    // Two heads, tilted as printed notes are.
    for (const QPointF centre : {QPointF(196, 372), QPointF(332, 340)}) {
        painter.save();
        painter.translate(centre);
        painter.rotate(-20);
        painter.drawEllipse(QPointF(0, 0), 44, 32);
        painter.restore();
    }
    // Stems and the beam joining them.
    painter.drawRect(QRectF(226, 168, 14, 204));
    painter.drawRect(QRectF(362, 136, 14, 204));
    QPainterPath beam;
    beam.moveTo(226, 168);
    beam.lineTo(376, 136);
    beam.lineTo(376, 184);
    beam.lineTo(226, 216);
    beam.closeSubpath();
    painter.drawPath(beam);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_audio_file_icon OUTPUT_FILE\n");
        return 2;
    }
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        drawSheet(painter);
        drawNotes(painter);
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    const QString temporary = output + QStringLiteral(".part");
    QFile::remove(temporary);
    if (!image.save(temporary, "PNG")) {
        std::fprintf(stderr, "make_audio_file_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    QFile::remove(output);
    if (!QFile::rename(temporary, output)) {
        std::fprintf(stderr, "make_audio_file_icon: cannot rename to %s\n", argv[1]);
        return 1;
    }
    return 0;
}
