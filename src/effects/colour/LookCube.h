#pragma once

#include "platform/image/Image.h"

#include <QByteArray>
#include <QImage>

#include <memory>
#include <vector>

class Filter;

// What the looks and the look-up table effect share: a lookup image turned into a colour
// cube, the colour-cube filter around a table, and the blend of a look over its input.
class LookCube
{
public:
    // The image's pixels as 8-bit red, green, blue, alpha (alpha premultiplied), top row
    // first, 4·W bytes a row, over a zero-filled bitmap; empty for a null image.
    static std::vector<uchar> createRGBABitmapFromImage(const QImage &image);

    // D³ entries of four floats (red fastest, then green, then blue) read from an image of
    // D × D tiles of D × D pixels: the tile number (left to right, then down) is blue, the
    // column within a tile red, the row from the tile's top green. Only an image whose
    // sides are multiples of D holding exactly D tiles is read (any other would leave part of
    // the cube unset or run past its end); empty otherwise.
    static QByteArray cubeFromImage(const QImage &image, int dimension);

    // A new "CIColorCube" with that table, or null when the table is empty.
    static std::unique_ptr<Filter> colorCubeFilter(const QByteArray &cubeData, int dimension);

    // The look laid over the input with opacity `intensity`: below 1.0 the look's alpha is
    // scaled by it ("CIColorMatrix" with the alpha vector (0, 0, 0, i)) and the result
    // composited source-over onto the input; at 1.0 or more, or not a number, the look
    // itself. The input when a step gives nothing.
    static Image blendByIntensity(const Image &look, const Image &input, double intensity);
};
