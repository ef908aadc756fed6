#pragma once

// A source frame's number drawn into its picture, so that any picture made of it (a preview,
// an exported frame decoded again, a still) names the frame it shows. The top of the picture
// is a band of rows, each 24 pixels high and cut into ten squares: a white and a black square
// (which every change of level, contrast or colour changes as it changes the bits), then the
// number's eight bits, most significant first, white for 1. A movie draws its numbers into
// one row of the band and leaves the others mid grey, so that where two movies are mixed (a
// dissolve) each one's row still reads.

#include <QImage>
#include <QString>

#include <algorithm>

namespace framecode {

constexpr int kSquares = 10;
constexpr int kRowHeight = 24;

// The ffmpeg `geq` luma expression of a picture `width` wide with frame N's number in row
// `row` of a band of `rows`, the picture below the band as its source gives it (video range).
inline QString lumaExpression(int row, int rows, int width)
{
    const int square = width / kSquares;
    const QString bit = QStringLiteral("if(mod(floor(N/pow(2,%1-floor(X/%2))),2),235,16)").arg(kSquares - 1).arg(square);
    const QString code =
        QStringLiteral("if(lt(X,%1),235,if(lt(X,%2),16,%3))").arg(square).arg(2 * square).arg(bit);
    return QStringLiteral("if(between(Y,%1,%2),%3,if(lt(Y,%4),126,lum(X,Y)))")
        .arg(row * kRowHeight)
        .arg(row * kRowHeight + kRowHeight - 1)
        .arg(code)
        .arg(rows * kRowHeight);
}

// The expression of chroma plane `plane` ("cb" or "cr"): neutral over the band.
inline QString chromaExpression(int rows, const QString &plane)
{
    return QStringLiteral("if(lt(Y,%1),128,%2(X,Y))").arg(rows * kRowHeight).arg(plane);
}

// The mean green level of the middle half of square `square` of row `row`, 0 to 255.
inline double squareLevel(const QImage &picture, int row, int square)
{
    const int side = picture.width() / kSquares;
    const int x0 = square * side + side / 4, y0 = row * kRowHeight + kRowHeight / 4;
    double sum = 0;
    int count = 0;
    for (int y = y0; y < y0 + kRowHeight / 2 && y < picture.height(); ++y)
        for (int x = x0; x < x0 + side / 2 && x < picture.width(); ++x, ++count)
            sum += qGreen(picture.pixel(x, y));
    return count ? sum / count : 0;
}

// The number row `row` of `picture` holds; -1 where its white and black squares are less
// than 40 levels apart (the row's movie is not in the picture, or only faintly).
inline int read(const QImage &picture, int row)
{
    if (picture.isNull() || (row + 1) * kRowHeight > picture.height())
        return -1;
    const double white = squareLevel(picture, row, 0), black = squareLevel(picture, row, 1);
    if (white - black < 40)
        return -1;
    int number = 0;
    for (int square = 2; square < kSquares; ++square)
        number = 2 * number + (squareLevel(picture, row, square) > (white + black) / 2 ? 1 : 0);
    return number;
}

} // namespace framecode
