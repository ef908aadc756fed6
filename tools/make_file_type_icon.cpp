// Writes a 512 × 512 icon of a kind of file, a white sheet with a folded corner marked with
// the kind:
//   audio  "audioFile.png", a pair of beamed notes: what the audio well shows for music
//          without artwork of its own and the media library for its M4A items;
//   movie  "movieFile.png", a blue band holding a strip of film with a play mark: what the
//          media library shows for a video of which no frame can be read (the MPEG-4 icon).
// Drawn with shapes only (no text, no fonts), antialiased on a fixed canvas, so every build
// makes the same file.
// Run at build time: make_file_type_icon audio|movie OUTPUT_FILE. Written under a temporary
// name and renamed, so an interrupted build leaves no half-written picture behind.

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kSide = 512;

// The sheet's outline.
constexpr double kLeft = 86, kRight = 426, kTop = 24, kBottom = 488, kFold = 96;

void drawSheet(QPainter &painter)
{
    QPainterPath sheet;
    sheet.moveTo(kLeft, kTop);
    sheet.lineTo(kRight - kFold, kTop);
    sheet.lineTo(kRight, kTop + kFold);
    sheet.lineTo(kRight, kBottom);
    sheet.lineTo(kLeft, kBottom);
    sheet.closeSubpath();
    painter.setPen(QPen(QColor(168, 168, 172), 4.0));
    painter.setBrush(QColor(250, 250, 250));
    painter.drawPath(sheet);

    QPainterPath corner;
    corner.moveTo(kRight - kFold, kTop);
    corner.lineTo(kRight - kFold, kTop + kFold);
    corner.lineTo(kRight, kTop + kFold);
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

// The band across the sheet's lower half, a film strip on it (two rows of sprocket holes)
// and a white play mark in the strip's middle.
void drawFilm(QPainter &painter)
{
    painter.setPen(Qt::NoPen);
    const QRectF band(kLeft + 2, 250, kRight - kLeft - 4, 150);
    painter.setBrush(QColor(38, 97, 156));
    painter.drawRect(band);

    const QRectF strip(kLeft + 30, 268, kRight - kLeft - 60, 114);
    painter.setBrush(QColor(28, 30, 36));
    painter.drawRoundedRect(strip, 8, 8);
    painter.setBrush(QColor(250, 250, 250));
    const double hole = 14, gap = 26;
    for (double x = strip.left() + 12; x + hole <= strip.right() - 8; x += gap) {
        painter.drawRoundedRect(QRectF(x, strip.top() + 8, hole, 12), 3, 3);
        painter.drawRoundedRect(QRectF(x, strip.bottom() - 20, hole, 12), 3, 3);
    }

    QPainterPath play;
    const QPointF centre = strip.center();
    play.moveTo(centre.x() - 22, centre.y() - 28);
    play.lineTo(centre.x() + 30, centre.y());
    play.lineTo(centre.x() - 22, centre.y() + 28);
    play.closeSubpath();
    painter.drawPath(play);
}

} // namespace

int main(int argc, char **argv)
{
    const bool audio = argc == 3 && std::strcmp(argv[1], "audio") == 0;
    const bool movie = argc == 3 && std::strcmp(argv[1], "movie") == 0;
    if (!audio && !movie) {
        std::fprintf(stderr, "usage: make_file_type_icon audio|movie OUTPUT_FILE\n");
        return 2;
    }
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        drawSheet(painter);
        if (audio)
            drawNotes(painter);
        else
            drawFilm(painter);
    }
    const QString output = QString::fromLocal8Bit(argv[2]);
    const QString temporary = output + QStringLiteral(".part");
    QFile::remove(temporary);
    if (!image.save(temporary, "PNG")) {
        std::fprintf(stderr, "make_file_type_icon: cannot write %s\n", argv[2]);
        return 1;
    }
    QFile::remove(output);
    if (!QFile::rename(temporary, output)) {
        std::fprintf(stderr, "make_file_type_icon: cannot rename to %s\n", argv[2]);
        return 1;
    }
    return 0;
}
