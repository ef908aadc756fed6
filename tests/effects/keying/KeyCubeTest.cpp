// The colour cube the hue keys share, and the two cube effects: the picture key in its
// still and video uses, and the colour accent.
#include "effects/keying/ChromaKeyImageFilter.h"
#include "effects/keying/ColorAccent.h"
#include "effects/keying/KeyCube.h"
#include "effects/keying/KeyingEffects.h"
#include "model/capabilities/ImageWellPicture.h"
#include "support/ImageTestSupport.h"

#include "platform/image/Color.h"
#include "platform/image/FilterAttributes.h"

#include <QImage>
#include <QObject>

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace keycubetest {

using KeyCube::fillHueRangeCube;
using KeyCube::radians;

// The entry (red k, green j, blue i) of a float cube of edge n.
std::array<float, 4> entry(const QByteArray &cube, int n, int k, int j, int i)
{
    std::array<float, 4> e;
    // Red runs fastest, then green, then blue, and an entry is four floats, 16 bytes. Pure green
    // at edge 2 is k 0, j 1, i 0: entry (0 * 2 + 1) * 2 + 0 = 2, byte 32.
    std::memcpy(e.data(), cube.constData() + ((size_t(i) * n + j) * n + k) * 16, 16);
    return e;
}

QByteArray floatCube(int n, int mode, double centre, double width, float satTolerance = 1, float valueTolerance = 1)
{
    // The length has to be exactly n * n * n * 16 for the fill to accept the buffer and write
    // floats; 4 bytes an entry selects the byte layout instead.
    QByteArray cube(qsizetype(n) * n * n * 16, '\0');
    // Callers give degrees and the fill takes radians. Saturation and value both aim at 1, and the
    // default tolerances of 1 let the whole range through, so only hue decides. EXPECT is used
    // because ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(fillHueRangeCube(cube, n, mode, radians(centre), radians(width), 1, satTolerance, 1, valueTolerance));
    return cube;
}

TEST(KeyCube, RefusesABufferOfAnotherLengthAndWritesNothing)
{
    // Edge 2 needs 8 * 16 = 128 bytes for floats. The lengths tried are 127, 129 and 144; the last
    // is a whole number of entries and must still be refused. The 'x' filling would show a partial
    // write.
    for (const int extra : {-1, 1, 16}) {
        QByteArray buffer(8 * 16 + extra, 'x');
        EXPECT_FALSE(fillHueRangeCube(buffer, 2, KeyCube::Key, 0, 1, 1, 1, 1, 1)) << extra;
        EXPECT_EQ(buffer, QByteArray(8 * 16 + extra, 'x'));
    }
    QByteArray none;
    // Edge 0 needs no entries, so an empty buffer has the right length and the fill succeeds.
    EXPECT_TRUE(fillHueRangeCube(none, 0, KeyCube::Key, 0, 1, 1, 1, 1, 1));
}

TEST(KeyCube, BytesAreTruncatedWhereFloatsKeepTheValue)
{
    // Edge 3: the middle red index is 0.5; any mode but 0 and 1 copies the colour.
    QByteArray bytes(27 * 4, '\0'), floats(27 * 16, '\0');
    ASSERT_TRUE(fillHueRangeCube(bytes, 3, 2, 0, 1, 1, 1, 1, 1));
    ASSERT_TRUE(fillHueRangeCube(floats, 3, 2, 0, 1, 1, 1, 1, 1));
    // Skips entry 0 (black) to reach entry 1, the middle red. 0.5 * 255 = 127.5 is cut to 127,
    // where rounding would give 128.
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData()) + 4;
    EXPECT_EQ(b[0], 127);
    EXPECT_EQ(b[3], 255);
    EXPECT_EQ(entry(floats, 3, 1, 0, 0), (std::array<float, 4>{0.5f, 0, 0, 1}));
    // Keyed entries are premultiplied to nothing in both layouts.
    QByteArray keyedBytes(8 * 4, 'x');
    // Starts from 'x' bytes, so the zeros expected for green must have been written. Green is
    // entry 2 and red entry 1, 4 bytes each.
    ASSERT_TRUE(fillHueRangeCube(keyedBytes, 2, KeyCube::Key, radians(120), radians(30), 1, 1, 1, 1));
    EXPECT_EQ(keyedBytes.mid(2 * 4, 4), QByteArray(4, '\0')); // pure green
    EXPECT_EQ(keyedBytes.mid(1 * 4, 4), QByteArray("\xff\0\0\xff", 4)); // pure red
}

TEST(KeyCube, ClassifiesByHueRoundTheCircleAndBySaturationAndValue)
{
    struct Case
    {
        const char *name;
        int n, mode;
        double centre, width;
        int k, j, i; // red, green, blue indices
        std::array<float, 4> want;
    };
    // The luma of pure cyan, 0.587 + 0.114 = 0.701, which the accent writes to all three channels
    // of a greyed entry.
    const float y = 0.299f * 0 + 0.587f * 1 + 0.114f * 1;
    // The width counts to each side of the centre, and the distance is taken round the circle.
    // Centre 355 with width 10 reaches from 345 to 5, so hue 2 is 7° away and keyed, while hue 6
    // is 11° away and kept. Magenta at 300 lies exactly 60° from 0 and still belongs to the
    // accent's band.
    const Case cases[] = {
        {"defaults key pure green", 2, KeyCube::Key, 120, 30, 0, 1, 0, {0, 0, 0, 0}},
        {"and keep pure red", 2, KeyCube::Key, 120, 30, 1, 0, 0, {1, 0, 0, 1}},
        {"black has hue 0: out of a band about green", 2, KeyCube::Key, 120, 30, 0, 0, 0, {0, 0, 0, 1}},
        {"white has hue 0: in a band about red", 2, KeyCube::Key, 10, 20, 1, 1, 1, {0, 0, 0, 0}},
        // Edge 31: green index 1 on full red is hue 2°, index 3 hue 6°.
        {"centre 355 width 10 keys hue 2", 31, KeyCube::Key, 355, 10, 30, 1, 0, {0, 0, 0, 0}},
        {"but not hue 6", 31, KeyCube::Key, 355, 10, 30, 3, 0, {1, 3.0f / 30, 0, 1}},
        {"accent defaults grey cyan", 2, KeyCube::Accent, 0, 60, 0, 1, 1, {y, y, y, 1}},
        {"and keep red", 2, KeyCube::Accent, 0, 60, 1, 0, 0, {1, 0, 0, 1}},
        {"and keep hue 300 (magenta)", 2, KeyCube::Accent, 0, 60, 1, 0, 1, {1, 0, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto e = entry(floatCube(c.n, c.mode, c.centre, c.width), c.n, c.k, c.j, c.i);
        for (int q = 0; q < 4; ++q)
            EXPECT_NEAR(e[q], c.want[q], 1e-6) << q;
    }
    // Saturation and value count when their tolerances are narrow: white (S 0) is out of
    // a range that wants S within 0.5 of 1.
    EXPECT_EQ(entry(floatCube(2, KeyCube::Key, 0, 30, 0.5f), 2, 1, 1, 1)[3], 1.0f);
}

TEST(KeyCube, DimensionIsClampedAndTheAttributesNameTheKind)
{
    // Fractions are dropped and the result is held between 2 and 64, but anything below 1 becomes
    // 0 instead of being raised to 2. That 0 is what lets the picture key return its frame
    // unchanged.
    const std::pair<double, int> dimensions[] = {{1, 2}, {2, 2}, {32.7, 32}, {64, 64}, {65, 64}, {0, 0}, {0.5, 0}, {-3, 0}};
    for (const auto &[given, used] : dimensions)
        EXPECT_EQ(KeyCube::usedDimension(given), used) << given;

    // The argument picks the kind: 0 for the key, 1 for the accent. An unknown kind such as 7 gets
    // an empty display name.
    const QVariantMap key = KeyCube::keyCubeAttributes(0), accent = KeyCube::keyCubeAttributes(1);
    EXPECT_EQ(key.value(kCIAttributeFilterDisplayName), QStringLiteral("Chroma Key"));
    EXPECT_EQ(accent.value(kCIAttributeFilterDisplayName), QStringLiteral("Color Accent"));
    EXPECT_EQ(KeyCube::keyCubeAttributes(7).value(kCIAttributeFilterDisplayName), QString());
    EXPECT_EQ(accent.value(kCIAttributeFilterName), QStringLiteral("ChromaKeyImageFilter"));
    EXPECT_EQ(key.value(kCIAttributeFilterCategories).toStringList().size(), 5);
    const QVariantMap centre = key.value(QStringLiteral("inputCenterAngle")).toMap();
    // The centre angle has an upper end for its slider but no minimum in its attributes.
    EXPECT_FALSE(centre.contains(kCIAttributeMin));
    EXPECT_EQ(centre.value(kCIAttributeSliderMax).toDouble(), 360);
    EXPECT_EQ(centre.value(kCIAttributeDefault).toDouble(), 120);
    EXPECT_EQ(accent.value(QStringLiteral("inputCenterAngle")).toMap().value(kCIAttributeDefault).toDouble(), 0);
    EXPECT_EQ(accent.value(QStringLiteral("inputAngleWidth")).toMap().value(kCIAttributeDefault).toDouble(), 60);
}

// A panel's image well holding a picture.
class FakeWell : public QObject, public ImageWellPicture
{
public:
    // Null until a test assigns a picture, which is how an empty well looks to the filter.
    QImage picture;
    QImage image() const override { return picture; }
};

// Big enough that the key's blur leaves the middle of each half untouched by the frame's edge.
const Rect kFrame(0, 0, 64, 32);

Image flat(const Color &c, const Rect &rect = kFrame)
{
    return Image::imageWithColor(c).imageByCroppingToRect(rect);
}

// Left half green, right half red.
Image greenScreen()
{
    // The green half covers x 0 to 31 of a full red frame, so the result keeps the whole 64 by 32
    // extent.
    return flat(Color(0, 1, 0, 1), Rect(0, 0, 32, 32)).imageByCompositingOverImage(flat(Color(1, 0, 0, 1)));
}

std::array<float, 4> pixelAt(const Image &image, int x, int y)
{
    const auto pixels = imagetest::render(image, kFrame);
    // 64 is the width of kFrame and must change with it. Pixel (48, 16) starts at (16 * 64 + 48) *
    // 4 = 4288.
    const size_t i = (size_t(y) * 64 + size_t(x)) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

std::unique_ptr<ChromaKeyImageFilter> key(const Image &frame)
{
    // A new filter for each call, so no setting leaks between tests. Neither video flag is set
    // here, which leaves the filter in still use.
    auto f = ChromaKeyImageFilter::filterWithName(QStringLiteral("anything"));
    f->setDefaults();
    f->setValue(kCIInputImageKey, QVariant::fromValue(frame));
    return f;
}

TEST(ChromaKeyImageFilter, DefaultsAndTheGatesThatReturnTheFrame)
{
    const Image frame = greenScreen();
    auto f = key(frame);
    EXPECT_FALSE(f->getImageFromInputBackgroundVideo());
    EXPECT_EQ(f->numberForKey(QStringLiteral("inputCubeDimension")), 32);
    EXPECT_EQ(f->numberForKey(QStringLiteral("inputAlphaValue")), 0.6);
    EXPECT_FALSE(f->valueForKey(QStringLiteral("inputSaturationTarget")).isValid());
    EXPECT_EQ(f->inputKeys().size(), 5);

    // Still use with an empty well (or none).
    EXPECT_TRUE(f->outputImage() == frame);
    FakeWell empty;
    f->setImageView(&empty);
    EXPECT_TRUE(f->outputImage() == frame);

    // Both flags are set to get the video use, in which the empty well given above no longer holds
    // the frame back.
    f->setGetImageFromInputBackgroundVideo(true);
    f->setFilterIsForVideo(true);
    for (const auto &[input, value] : std::initializer_list<std::pair<const char *, double>>{
             {"inputCubeDimension", 0}, {"inputCubeDimension", -4}, {"inputAngleWidth", 0}}) {
        // Each value goes into a fresh filter that would otherwise key the frame, so that value
        // alone must cause the unchanged result.
        auto g = key(frame);
        g->setGetImageFromInputBackgroundVideo(true);
        g->setFilterIsForVideo(true);
        g->setValue(QString::fromLatin1(input), value);
        EXPECT_TRUE(g->outputImage() == frame) << input << " " << value;
    }
    // The counterpart to the loop: with the same flags and default values the frame is changed.
    EXPECT_FALSE(f->outputImage() == frame);
}

TEST(ChromaKeyImageFilter, VideoUseKeysGreenWithoutBackgroundAndStillUseShowsTheWell)
{
    auto video = key(greenScreen());
    video->setGetImageFromInputBackgroundVideo(true);
    video->setFilterIsForVideo(true);
    const Image keyed = video->outputImage();
    // x 16 and x 48 are the middles of the two halves, 16 pixels from the colour boundary, out of
    // reach of the blurred edge.
    EXPECT_NEAR(pixelAt(keyed, 16, 16)[3], 0, 1e-3);
    const auto red = pixelAt(keyed, 48, 16);
    EXPECT_NEAR(red[0], 1, 1e-3);
    EXPECT_NEAR(red[1], 0, 1e-3);
    EXPECT_NEAR(red[3], 1, 1e-3);

    // A blue picture of another size behind a green-screen frame: blue where it was green.
    FakeWell well;
    well.picture = QImage(3, 5, QImage::Format_ARGB32);
    // A QImage made from a size has undefined pixels until it is filled.
    well.picture.fill(Qt::blue);
    auto still = key(greenScreen());
    still->setImageView(&well);
    // The 3 by 5 picture has to be stretched over the 64 by 32 frame, or these points would find
    // no blue behind the keyed green.
    const Image out = still->outputImage();
    for (const auto &[x, y] : {std::pair{10, 10}, std::pair{20, 20}}) {
        const auto p = pixelAt(out, x, y);
        EXPECT_NEAR(p[0], 0, 1e-2);
        EXPECT_NEAR(p[1], 0, 1e-2);
        EXPECT_NEAR(p[2], 1, 1e-2);
    }
    EXPECT_NEAR(pixelAt(out, 50, 20)[0], 1, 1e-3);
}

TEST(ChromaKeyImageFilter, ABandWidenedRoundTheWholeCircleMakesTheWholeFrameEdge)
{
    // Magenta lies 180° from the default centre, outside the keyed band: a band of 30 leaves
    // it alone; widened by 30° to 180° or more the mask covers every hue and magenta takes
    // the desaturated edge colour.
    for (const double width : {30.0, 150.0, 170.0}) {
        auto f = key(flat(Color(1, 0, 1, 1)));
        f->setGetImageFromInputBackgroundVideo(true);
        f->setFilterIsForVideo(true);
        f->setValue(QStringLiteral("inputAngleWidth"), width);
        // Magenta has no green, so a green value above 0.2 can only come from the desaturated edge
        // colour. Alpha stays 1 because the pixel is treated as edge and not keyed out.
        const auto p = pixelAt(f->outputImage(), 32, 16);
        if (width == 30)
            EXPECT_NEAR(p[1], 0, 1e-3);
        else
            EXPECT_GT(p[1], 0.2) << width;
        EXPECT_NEAR(p[3], 1, 1e-3) << width;
    }
}

TEST(ColorAccent, KeepsTheBandAndGreysTheRest)
{
    ColorAccent accent;
    accent.setDefaults();
    // With the default band of 60° about red, the left half (cyan, 180° away) turns grey and the
    // right half stays.
    const Image frame = flat(Color(0, 1, 1, 1), Rect(0, 0, 32, 32)).imageByCompositingOverImage(flat(Color(1, 0, 0, 1)));
    const Image out = imagetest::apply(accent, frame);
    const auto cyan = pixelAt(out, 16, 16), red = pixelAt(out, 48, 16);
    EXPECT_NEAR(cyan[0], 0.701, 2e-3);
    EXPECT_NEAR(cyan[2], 0.701, 2e-3);
    EXPECT_NEAR(cyan[3], 1, 1e-6);
    EXPECT_NEAR(red[0], 1, 1e-3);
    EXPECT_NEAR(red[1], 0, 1e-3);
    accent.setValue(QStringLiteral("inputAngleWidth"), 0.0);
    // A zero width returns the input itself, not a frame greyed all over.
    EXPECT_TRUE(accent.outputImage() == frame);
    EXPECT_EQ(accent.inputKeys().size(), 7);
}

TEST(KeyingEffects, TheCubeKeysAndTheColourKeyAreMadeByName)
{
    // Registration has to come first, since the lookups below go through the base class by name.
    // The hue-band key stays out of that lookup and is made through its own class.
    registerKeyingEffects();
    for (const char *name : {"ChromaKeyImageFilter", "ColorAccent", "GSChromaKeyFilter"})
        EXPECT_TRUE(Filter::filterWithName(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(Filter::filterWithName(QStringLiteral("ChromaKeyHSVFilter")));
}

} // namespace keycubetest
