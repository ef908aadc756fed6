/*
 * Checks how LUTFilter picks its colour table from the well it is given: a table stored in the
 * well comes first, otherwise a 512 × 512 lookup picture is decoded, and with neither the input is
 * returned untouched. The well is shared between test and filter, so a test changes its content in
 * place and sets cubeDataNeedsUpdate to have the filter look again at the next frame.
 */
#include "ColourTestSupport.h"

#include "effects/colour/ColourEffects.h"
#include "effects/colour/ImageWellContents.h"
#include "effects/colour/LUTFilter.h"
#include "effects/colour/LookCube.h"

#include <gtest/gtest.h>

using namespace colourtest;

namespace {

// The 512 × 512 identity lookup image: red = column within the tile, green = row from
// the tile's top, blue = tile index, scaled to 0–255.
QImage identityLookupImage(int width = 512, int height = 512)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage has undefined pixels, and the loops below fill at most 512 × 512, so a larger
    // picture needs its remainder set.
    image.fill(Qt::black);
    for (int y = 0; y < std::min(height, 512); ++y)
        for (int x = 0; x < std::min(width, 512); ++x) {
            // At x = 70, y = 130 the tile is 2 * 8 + 1 = 17, with column 6 and row 2 inside it.
            // Integer division rounds down, giving the colour 24, 8, 68.
            const int blue = (y / 64) * 8 + x / 64;
            image.setPixel(x, y, qRgb((x % 64) * 255 / 63, (y % 64) * 255 / 63, blue * 255 / 63));
        }
    return image;
}

// A table that swaps red and blue.
QByteArray swapTable(int n)
{
    QByteArray data(16 * n * n * n, Qt::Uninitialized);
    float *f = reinterpret_cast<float *>(data.data());
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                // An entry is four floats, 16 bytes, with red varying fastest. For n = 2 the entry
                // r = 1, g = 0, b = 0 has index 1 and holds 0, 0, 1, 1, so pure red becomes pure
                // blue. n must be at least 2, as n - 1 is a divisor.
                float *e = f + 4 * (r + n * (g + n * b));
                e[0] = float(b) / (n - 1), e[1] = float(g) / (n - 1), e[2] = float(r) / (n - 1), e[3] = 1;
            }
    return data;
}

std::unique_ptr<LUTFilter> lutFilter(std::shared_ptr<ImageWellContents> well)
{
    registerColourEffects();
    std::unique_ptr<Filter> f = Filter::filterWithName(QStringLiteral("LUTFilter"));
    auto *lut = dynamic_cast<LUTFilter *>(f.get());
    EXPECT_TRUE(lut);
    // Gives up ownership without deleting; the pointer returned below takes over the same object
    // under its derived type.
    f.release();
    lut->setImageView(std::move(well));
    return std::unique_ptr<LUTFilter>(lut);
}

TEST(LUTFilterEffect, AnIdentityLookupImageKeepsColoursWithinOneStep)
{
    auto well = std::make_shared<ImageWellContents>();
    well->image = identityLookupImage();
    well->cubeDataNeedsUpdate = true;
    auto filter = lutFilter(well);
    const Image chart = colourChart();
    const std::vector<float> out = render(apply(*filter, chart));
    // The cube has 64 entries along each axis, so 1/63 is the distance between neighbours.
    EXPECT_LE(maxDifference(out, render(chart)), 1.0f / 63);
    EXPECT_FALSE(well->cubeDataNeedsUpdate); // the effect has taken note
    EXPECT_EQ(filter->filterData().size(), 64 * 64 * 64 * 16);
    EXPECT_EQ(filter->inputKeys(), QStringList{QStringLiteral("inputIntensity")});
    EXPECT_EQ(filter->attributes().value(kCIAttributeFilterDisplayName).toString(), QStringLiteral("LUT Filter"));
}

TEST(LUTFilterEffect, LookupImagesOfAnyOtherSizeHaveNoEffect)
{
    const Image chart = colourChart();
    // Smaller, one column too wide, and an exact multiple: the size must match exactly, with no
    // cropping or scaling.
    for (QSize size : {QSize(256, 256), QSize(513, 512), QSize(1024, 1024)}) {
        auto well = std::make_shared<ImageWellContents>();
        well->image = identityLookupImage(size.width(), size.height());
        auto filter = lutFilter(well);
        EXPECT_EQ(apply(*filter, chart), chart) << size.width() << "x" << size.height();
        EXPECT_TRUE(filter->filterData().isEmpty());
    }
    auto empty = lutFilter(std::make_shared<ImageWellContents>());
    EXPECT_EQ(apply(*empty, chart), chart);
    auto none = lutFilter(nullptr);
    EXPECT_EQ(apply(*none, chart), chart);
}

TEST(LUTFilterEffect, TheWellsTableWinsAndANewContentDropsTheCache)
{
    auto well = std::make_shared<ImageWellContents>();
    well->image = identityLookupImage();
    well->cubeData = swapTable(33);
    well->cubeSize = 33;
    well->cubeDataNeedsUpdate = true;
    auto filter = lutFilter(well);
    const Image chart = colourChart();
    const std::vector<float> in = render(chart);
    std::vector<float> swapped = in;
    for (size_t i = 0; i < swapped.size(); i += 4)
        std::swap(swapped[i], swapped[i + 2]);
    // The picture alone would leave the colours unchanged, so swapped channels prove that the
    // table was used.
    EXPECT_LE(maxDifference(render(apply(*filter, chart)), swapped), 1e-5f);
    EXPECT_EQ(filter->filterData().constData(), well->cubeData.constData()); // the well's table itself

    // A picture loaded afterwards clears the table; the next frame decodes the picture.
    well->cubeData = QByteArray();
    well->cubeSize = 0;
    well->cubeDataNeedsUpdate = true;
    EXPECT_LE(maxDifference(render(apply(*filter, chart)), in), 1.0f / 63);

    // Intensity 0.5 lays the recoloured frame at half opacity over the input.
    well->cubeData = swapTable(2);
    well->cubeSize = 2;
    well->cubeDataNeedsUpdate = true;
    filter->setValue(QStringLiteral("inputIntensity"), 0.5);
    std::vector<float> half(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        half[i] = 0.5f * swapped[i] + 0.5f * in[i];
    EXPECT_LE(maxDifference(render(apply(*filter, chart)), half), 1e-5f);

    // A table size the colour cube does not take leaves the frame alone.
    well->cubeData = swapTable(2);
    well->cubeSize = 0;
    well->cubeDataNeedsUpdate = true;
    EXPECT_EQ(apply(*filter, chart), chart);
}

} // namespace
