/*
 * Checks where image operations put pixels: the extents they report, the values found at chosen
 * positions, and the rectangle and matrix arithmetic beneath them. Expected values mostly come
 * from a pattern computed from the pixel position, rendered without colour management so that they
 * can be compared directly. Tables hold functions that build an image, which the loops call,
 * render and compare. Throughout, y grows upwards and pixel (i, j) has its centre at (i + 0.5, j +
 * 0.5), so a bitmap's first row ends up at the highest y.
 */
#include "ImageCoreTestSupport.h"

#include "platform/image/AffineTransform.h"

#include <QImage>
#include <cmath>
#include <gtest/gtest.h>

using namespace imagetest;

namespace {

// Width and height differ so that swapped axes show up. The numbers 8 and 6 are also written out
// in the tables and in the source lambda below, and have to change together with this.
const Rect kPatch(0, 0, 8, 6);

struct ExtentCase {
    const char *name;
    std::function<Image()> make;
    Rect expected; // Rect::infinite() for infinite
};

TEST(ImageGeometry, Extents)
{
    const Image patch = patternImage(kPatch);
    const Image red = Image::imageWithColor(Color(1, 0, 0, 1));
    // The lambdas capture patch and red by reference, so both must outlive the table. As examples,
    // the overlapping crop spans x 4 to 8 and y 0 to 3, giving (4, 0, 4, 3); the 90° turn maps (x,
    // y) to (−y, x), so y 0 to 6 becomes x −6 to 0, and the 8×6 patch becomes 6 wide and 8 high.
    const std::vector<ExtentCase> cases = {
        {"constant colour is infinite", [&] { return red; }, Rect::infinite()},
        {"crop of infinite", [&] { return red.imageByCroppingToRect(Rect(2, 3, 4, 5)); }, Rect(2, 3, 4, 5)},
        {"crop overlapping", [&] { return patch.imageByCroppingToRect(Rect(4, -2, 10, 5)); }, Rect(4, 0, 4, 3)},
        {"crop disjoint is empty", [&] { return patch.imageByCroppingToRect(Rect(20, 20, 4, 4)); }, Rect()},
        {"clamp is infinite", [&] { return patch.imageByClampingToExtent(); }, Rect::infinite()},
        {"whole-pixel shift", [&] { return patch.imageByApplyingTransform(AffineTransform::makeTranslation(3, -2)); },
         Rect(3, -2, 8, 6)},
        {"90° turn", [&] { return patch.imageByApplyingTransform(AffineTransform::makeRotation(M_PI / 2)); },
         Rect(-6, 0, 6, 8)},
        {"scale", [&] { return patch.imageByApplyingTransform(AffineTransform::makeScale(0.5, 2)); }, Rect(0, 0, 4, 12)},
        {"over is the union",
         [&] { return patch.imageByCompositingOverImage(patternImage(Rect(10, 10, 2, 2))); }, Rect(0, 0, 12, 12)},
        {"clamp then crop",
         [&] { return patch.imageByClampingToExtent().imageByCroppingToRect(Rect(-5, -5, 20, 3)); }, Rect(-5, -5, 20, 3)},
        {"transform of infinite",
         [&] { return red.imageByApplyingTransform(AffineTransform::makeRotation(0.3)); }, Rect::infinite()},
    };
    for (const ExtentCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Image image = c.make();
        // Empty and null are different states: even the disjoint crop has to give a real image
        // whose extent is empty.
        ASSERT_FALSE(image.isNull());
        const Rect e = image.extent();
        // Infinite and empty extents are judged by their kind, not by their coordinates. Finite
        // ones get a small tolerance because the cosine of M_PI / 2 is not exactly zero in
        // floating point.
        if (c.expected.isInfinite()) {
            EXPECT_TRUE(e.isInfinite());
        } else if (c.expected.isEmpty()) {
            EXPECT_TRUE(e.isEmpty());
        } else {
            EXPECT_NEAR(e.x, c.expected.x, 1e-9);
            EXPECT_NEAR(e.y, c.expected.y, 1e-9);
            EXPECT_NEAR(e.width, c.expected.width, 1e-9);
            EXPECT_NEAR(e.height, c.expected.height, 1e-9);
        }
    }
}

// A row gives either an explicit value or a patch pixel. The second form is the stricter one, as
// the loop then asks for an exact copy as well as a close value.
struct SampleCase {
    const char *name;
    std::function<Image(const Image &patch)> make;
    int x, y;                 // where the result is read
    std::optional<Pixel> value; // expected value, or
    int sx = 0, sy = 0;       // the patch pixel it must equal (when value is unset)
};

TEST(ImageGeometry, SamplePixels)
{
    const Image patch = patternImage(kPatch);
    const Pixel clear{0, 0, 0, 0};
    // Clamping moves each coordinate to the nearest one in the patch by itself: (−5, 10) reads (0,
    // 5) and (30, −9) reads (7, 0).
    const std::vector<SampleCase> cases = {
        {"clamp left of the edge repeats the edge", [](const Image &p) { return p.imageByClampingToExtent(); }, -5, 3, {}, 0, 3},
        {"clamp at (−5, 10) equals (0, 10) of the clamped image",
         [](const Image &p) { return p.imageByClampingToExtent(); }, -5, 10, {}, 0, 5},
        {"clamp beyond a corner", [](const Image &p) { return p.imageByClampingToExtent(); }, 30, -9, {}, 7, 0},
        {"clamp inside is untouched", [](const Image &p) { return p.imageByClampingToExtent(); }, 4, 2, {}, 4, 2},
        {"crop keeps the inside", [](const Image &p) { return p.imageByCroppingToRect(Rect(2, 2, 3, 3)); }, 3, 3, {}, 3, 3},
        {"crop clears the outside", [](const Image &p) { return p.imageByCroppingToRect(Rect(2, 2, 3, 3)); }, 1, 3, clear},
        {"disjoint crop renders transparent",
         [](const Image &p) { return p.imageByCroppingToRect(Rect(50, 50, 3, 3)); }, 51, 51, clear},
        {"identity transform", [](const Image &p) { return p.imageByApplyingTransform({}); }, 5, 4, {}, 5, 4},
        {"whole-pixel shift is exact",
         [](const Image &p) { return p.imageByApplyingTransform(AffineTransform::makeTranslation(2, 1)); }, 6, 4, {}, 4, 3},
        // (x, y) → (−y, x): pixel (i, j) lands on (−j − 1, i).
        {"90° turn", [](const Image &p) { return p.imageByApplyingTransform(AffineTransform::makeRotation(M_PI / 2)); },
         -3, 5, {}, 5, 2},
        {"half-pixel shift averages neighbours",
         [](const Image &p) {
             // The centre of pixel 3, at 3.5, maps back to 3.0, midway between the centres of
             // pixels 2 and 3, so each contributes half.
             return p.imageByApplyingTransform(AffineTransform::makeTranslation(0.5, 0)).imageByCroppingToRect(Rect(0, 0, 8, 6));
         },
         3, 1, Pixel{(patternAt(2, 1)[0] + patternAt(3, 1)[0]) / 2, (patternAt(2, 1)[1] + patternAt(3, 1)[1]) / 2,
                     (patternAt(2, 1)[2] + patternAt(3, 1)[2]) / 2, 1}},
        {"outside a transformed image is transparent",
         [](const Image &p) { return p.imageByApplyingTransform(AffineTransform::makeScale(2, 2)); }, 17, 3, clear},
        {"over an empty background", [](const Image &p) { return p.imageByCompositingOverImage(Image::emptyImage()); }, 1, 1, {}, 1, 1},
        {"opaque over anything is itself",
         [](const Image &p) { return p.imageByCompositingOverImage(Image::imageWithColor(Color(0, 0, 1, 1))); }, 6, 5, {}, 6, 5},
        {"over: background where the source is absent",
         [](const Image &p) { return p.imageByCompositingOverImage(Image::imageWithColor(Color(0, 0, 1, 1))); }, 20, 5,
         Pixel{0, 0, 1, 1}},
        {"constant colour is premultiplied",
         [](const Image &) { return Image::imageWithColor(Color(1, 0.5, 0, 0.5)); }, -1000, 2000, Pixel{0.5, 0.25, 0, 0.5}},
    };
    for (const SampleCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Image image = c.make(patch);
        // Renders a 3×3 block around the point, which is 9 pixels of 4 floats, or 36 values. The
        // block's origin follows the row, so positions far from zero and negative ones are covered
        // too.
        const Rendered r = render(image, Rect(c.x - 1, c.y - 1, 3, 3));
        ASSERT_EQ(r.data.size(), 36u);
        const Pixel want = c.value ? *c.value : patternAt(c.sx, c.sy);
        const Pixel got = r.at(c.x, c.y);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(got[size_t(k)], want[size_t(k)], 1e-6) << "component " << k;
        // Clamps, crops, whole-pixel shifts and quarter turns must move pixels without resampling
        // them, so here even a rounding difference counts as a failure.
        if (!c.value) {
            EXPECT_EQ(got, want) << "expected an exact copy";
        }
    }
}

TEST(ImageGeometry, ShiftsAndAxisScalesMixTheFourNeighboursOfEveryPixel)
{
    // Every pixel of a shifted (or stretched) patch, inside, across its edges and beyond
    // them, is the bilinear mix of the four source pixels around its position in the patch
    // (transparent outside).
    const Image patch = patternImage(kPatch);
    // Positions outside the patch count as transparent black, so pixels along its edges are
    // expected to fade rather than to repeat the border.
    const auto source = [](int x, int y) {
        return x >= 0 && y >= 0 && x < 8 && y < 6 ? patternAt(x, y) : Pixel{0, 0, 0, 0};
    };
    // Two shifts are fractional in both directions and one is whole in x but not in y. The last
    // two scale each axis by a different factor, and the final one also mirrors x.
    const AffineTransform transforms[] = {AffineTransform::makeTranslation(0.3, -1.7),
                                          AffineTransform::makeTranslation(-2.75, 0.5),
                                          AffineTransform::makeTranslation(5, 0.125),
                                          {1.5, 0, 0, 0.4, 0.3, -1},
                                          {-0.75, 0, 0, 2.5, 9.2, -3.3}};
    for (const AffineTransform &t : transforms) {
        SCOPED_TRACE(testing::Message() << t.a << " " << t.d << " " << t.tx << " " << t.ty);
        const AffineTransform inverse = t.inverted();
        // The loops below visit exactly this area, x from −4 to 13 and y from −4 to 9;
        // Rendered::at does no bounds check, so the two have to stay in step.
        const Rect area(-4, -4, 18, 14);
        const Rendered r = render(patch.imageByApplyingTransform(t), area);
        for (int y = -4; y < 10; ++y)
            for (int x = -4; x < 14; ++x) {
                // Works backwards from the centre of the result pixel to a place in the patch. For
                // the shift (0.3, −1.7), pixel (0, 0) has its centre at (0.5, 0.5), which maps
                // back to (0.2, 2.2).
                const Point at = inverse.apply(Point{x + 0.5, y + 0.5});
                const double fx = at.x - 0.5, fy = at.y - 0.5;
                // Subtracting the half pixel makes whole numbers fall on pixel centres. The
                // example gives (−0.3, 1.7), so the lower left neighbour is (−1, 1) and both
                // weights are 0.7. The floor matters left of and below zero, where a plain cast
                // would turn −0.3 into 0 and choose the wrong column.
                const int ix = int(std::floor(fx)), iy = int(std::floor(fy));
                const float tx = float(fx - ix), ty = float(fy - iy);
                const Pixel got = r.at(x, y);
                for (size_t c = 0; c < 4; ++c) {
                    // Mixes along x in the two rows first, then between the rows along y.
                    const float bottom = source(ix, iy)[c] + (source(ix + 1, iy)[c] - source(ix, iy)[c]) * tx;
                    const float top = source(ix, iy + 1)[c] + (source(ix + 1, iy + 1)[c] - source(ix, iy + 1)[c]) * tx;
                    ASSERT_NEAR(got[c], bottom + (top - bottom) * ty, 1e-6) << x << ", " << y << " channel " << c;
                }
            }
    }
}

TEST(ImageGeometry, NullImagesPropagateAndEmptyRectsRenderNothing)
{
    // A default-constructed image is null, and operations on it stay null, even when it is
    // composited over a real picture.
    const Image null;
    EXPECT_TRUE(null.imageByCroppingToRect(Rect(0, 0, 2, 2)).isNull());
    EXPECT_TRUE(null.imageByApplyingTransform(AffineTransform::makeScale(2, 2)).isNull());
    EXPECT_TRUE(null.imageByCompositingOverImage(patternImage(kPatch)).isNull());
    EXPECT_TRUE(Image::imageWithPixelBuffer(nullptr).isNull());
    EXPECT_TRUE(Image::imageWithQImage(QImage()).isNull());
    RenderContext context(unmanaged());
    EXPECT_TRUE(context.renderToFloat(null, Rect(0, 0, 4, 4)).empty());
    // An infinite area has no finite number of pixels, so the result is an empty vector, the same
    // as for a null image.
    EXPECT_TRUE(context.renderToFloat(patternImage(kPatch), Rect::infinite()).empty());
    // A singular transform gives an empty, not a broken, image.
    EXPECT_TRUE(patternImage(kPatch).imageByApplyingTransform(AffineTransform::makeScale(0, 1)).extent().isEmpty());
}

TEST(ImageGeometry, BitmapImagesCopyTheirPixels)
{
    // The bitmap top row is the image's top row; the copy survives the bitmap being cleared.
    QImage bitmap(3, 2, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised memory, and the test reads a pixel it does not set, expecting
    // it to be transparent.
    bitmap.fill(0);
    bitmap.setPixel(0, 0, qRgba(255, 0, 0, 255)); // top-left
    // The format stores premultiplied values, so blue may not exceed alpha. Both are 128 and both
    // must read back as 128/255.
    bitmap.setPixel(2, 1, qRgba(0, 0, 128, 128)); // bottom-right, half transparent
    const Image image = Image::imageWithQImage(bitmap);
    bitmap.fill(qRgba(0, 255, 0, 255));
    EXPECT_EQ(image.extent(), Rect(0, 0, 3, 2));
    const Rendered r = render(image, Rect(0, 0, 3, 2));
    // The bitmap is two rows high, so its row 0 is at y = 1 and its row 1 at y = 0.
    EXPECT_EQ(r.at(0, 1), (Pixel{1, 0, 0, 1}));
    EXPECT_NEAR(r.at(2, 0)[2], 128 / 255.0f, 1e-6);
    EXPECT_NEAR(r.at(2, 0)[3], 128 / 255.0f, 1e-6);
    EXPECT_EQ(r.at(1, 0), (Pixel{0, 0, 0, 0}));

    QImage grey(2, 1, QImage::Format_Grayscale8);
    grey.setPixel(0, 0, qRgb(51, 51, 51));
    grey.setPixel(1, 0, qRgb(255, 255, 255));
    const Rendered g = render(Image::imageWithQImage(grey), Rect(0, 0, 2, 1));
    // Grey is copied to the three colour channels with full alpha: 51/255 is 0.2.
    EXPECT_EQ(g.at(0, 0), (Pixel{0.2f, 0.2f, 0.2f, 1}));
    EXPECT_EQ(g.at(1, 0), (Pixel{1, 1, 1, 1}));
}

// A held bitmap (a decoded frame over its buffer, rows further apart than its width) gives
// the pixels a copy gives, and shares them: the bitmap is held as it is, never converted,
// while a format read only after a conversion is copied all the same.
TEST(ImageGeometry, HeldBitmapsGiveWhatACopyGives)
{
    const int w = 5, h = 3;
    // Rows are 20 bytes of pixels followed by 12 of padding, 32 in all. Code that took the rows to
    // be packed would go wrong from the second row on.
    const qsizetype stride = 4 * w + 12;
    // The view does not own this memory, nor does an image that holds the view, so the vector has
    // to outlive both.
    std::vector<uchar> bytes(size_t(stride) * h, 0);
    const QImage view(bytes.data(), w, h, stride, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Red changes with x and green with y, so a misplaced pixel is noticed. The largest
            // component is 160, within a byte, and full alpha makes premultiplied and straight
            // values the same.
            const QRgb v = qRgba(40 * x, 80 * y, 10 * x + 7 * y, 255);
            std::memcpy(bytes.data() + y * stride + x * 4, &v, 4);
        }
    const ColorSpaceRef sRGB = ColorSpace::named(ColorSpace::Name::sRGB);
    // Unmanaged, and converted into linear light.
    const QVariantMap linear{{QStringLiteral("kCIContextWorkingColorSpace"),
                              QVariant::fromValue(ColorSpace::named(ColorSpace::Name::LinearSRGB))}};
    const Rect all(0, 0, w, h);
    for (const QVariantMap &options : {unmanaged(), linear}) {
        const Rendered held = render(Image::imageHoldingQImage(view, sRGB), all, options);
        const Rendered copied = render(Image::imageWithQImage(view, sRGB), all, options);
        // Compared without tolerance: holding and copying must lead to the same floats, with and
        // without colour conversion.
        EXPECT_EQ(held.data, copied.data);
    }
    const Image held = Image::imageHoldingQImage(view, nullptr);
    bytes[0] = 255; // blue of the top-left pixel
    // Row 0 of the bitmap is y = h − 1 = 2. That byte was 0 when the image was made, so reading
    // 1.0 now shows that the image looks at the buffer itself.
    EXPECT_EQ(render(held, all).at(0, h - 1)[2], 1.0f);
    // A format that needs converting is copied.
    QImage rgb(2, 1, QImage::Format_RGB32);
    rgb.fill(qRgb(255, 0, 0));
    const Image converted = Image::imageHoldingQImage(rgb, nullptr);
    rgb.fill(qRgb(0, 255, 0));
    EXPECT_EQ(render(converted, Rect(0, 0, 2, 1)).at(0, 0), (Pixel{1, 0, 0, 1}));
}

TEST(ImageGeometry, RectArithmetic)
{
    const Rect inf = Rect::infinite();
    const Rect r(1.5, -2, 3, 4);
    // The infinite rectangle changes nothing in an intersection and swallows everything in a
    // union, whereas the empty one changes nothing in a union.
    EXPECT_EQ(inf.intersected(r), r);
    EXPECT_EQ(r.intersected(inf), r);
    EXPECT_EQ(r.united(inf), inf);
    EXPECT_EQ(r.united(Rect()), r);
    EXPECT_TRUE(r.intersected(Rect(10, 10, 1, 1)).isEmpty());
    // Rounds outwards so that no part is lost: x from 1.5 to 4.5 becomes 1 to 5, a width of 4,
    // while y from −2 to 2 is whole already.
    EXPECT_EQ(r.integral(), Rect(1, -2, 4, 4));
    EXPECT_EQ(inf.offsetBy(3, 4), inf);
    EXPECT_TRUE(inf.integral().isInfinite());

    // Turning, scaling the axes unequally and shifting together make every coefficient matter to
    // the inverse; the round trip is compared with a tolerance because of rounding.
    const AffineTransform t = AffineTransform::makeTranslation(3, 4).rotatedBy(0.7).scaledBy(2, 0.5);
    const Point p{1.25, -3};
    const Point back = t.inverted().apply(t.apply(p));
    EXPECT_NEAR(back.x, p.x, 1e-12);
    EXPECT_NEAR(back.y, p.y, 1e-12);
    // translatedBy applies the translation first: scale(2) then translate(1) maps 0 → 2.
    EXPECT_EQ(AffineTransform::makeScale(2, 2).translatedBy(1, 0).apply(Point{0, 0}), (Point{2, 0}));
    // concatenating works the other way round from translatedBy: the scale comes first and the
    // shift after it, so 0 stays 0 and then moves to 1.
    EXPECT_EQ(AffineTransform::makeScale(2, 2).concatenating(AffineTransform::makeTranslation(1, 0)).apply(Point{0, 0}),
              (Point{1, 0}));
}

} // namespace
