// The mask effect: its gates, placement without a mask, the drawn mask's rendering cache and
// well preview, opacity and smoothing on the mask, and the export's path search.
#include "effects/keying/MaskFilter.h"
#include "model/capabilities/FilterMediaWell.h"
#include "model/capabilities/MaskPreviewWell.h"
#include "model/capabilities/ImageWellPicture.h"
#include "support/FakePositionPad.h"
#include "support/ImageTestSupport.h"

#include "platform/image/Color.h"
#include "platform/image/FilterAttributes.h"

#include <QObject>
#include <QUrl>

#include <gtest/gtest.h>

namespace maskfiltertest {

const Rect kFrame(0, 0, 64, 32);

Image flat(const Color &c)
{
    return Image::imageWithColor(c).imageByCroppingToRect(kFrame);
}

// The mask effect's well: a picture with or without a file.
class FakeMaskWell : public QObject, public ImageWellPicture, public FilterMediaWell, public MaskPreviewWell
{
public:
    QImage picture;
    QUrl url;
    int previews = 0;
    QImage image() const override { return picture; }
    QUrl mediaURL() const override { return url; }
    QByteArray mediaBookmarkData() const override { return {}; }
    void showMaskPreview(const QImage &p) override
    {
        picture = p;
        url = QUrl();
        ++previews;
    }
    void clearMaskPreview() override { picture = QImage(); }
};

struct Rig
{
    MaskFilter effect;
    FakePositionPad pad;
    FakeMaskWell well;
    Image chain = flat(Color(1, 0, 0, 1)), original = flat(Color(0, 0, 1, 1));

    Rig()
    {
        effect.setMousePositionView(&pad);
        effect.setImageView(&well);
        effect.setValue(QStringLiteral("inputSelectedFilter"), 8.0);
    }
    Image render(const Image &frame = {})
    {
        effect.setValue(kCIInputImageKey, QVariant::fromValue(frame.isNull() ? chain : frame));
        effect.setValue(QStringLiteral("inputOriginalImage"), QVariant::fromValue(frame.isNull() ? original : frame));
        return effect.outputImage();
    }
};

std::vector<float> pixels(const Image &image)
{
    return imagetest::render(image, kFrame);
}

std::array<float, 4> at(const Image &image, int x, int y)
{
    const auto p = pixels(image);
    const size_t i = (size_t(y) * 64 + size_t(x)) * 4;
    return {p[i], p[i + 1], p[i + 2], p[i + 3]};
}

MaskRecordRef leftHalf()
{
    auto mask = std::make_shared<MaskRecord>();
    mask->maskType = MaskRecord::Type::Selection;
    mask->pathPercentPoints = {{0, 0}, {0.5, 0}, {0.5, 1}, {0, 1}};
    mask->pathName = QStringLiteral("A");
    return mask;
}

TEST(MaskFilter, GatesAndPlacementWithoutAMask)
{
    Rig rig;
    EXPECT_EQ(rig.effect.menu().size(), 29);
    EXPECT_EQ(rig.effect.inputKeys().first(), QStringLiteral("inputMix"));
    // No unfiltered frame, item 0 or an item past the menu: the chain's image itself.
    rig.effect.setValue(kCIInputImageKey, QVariant::fromValue(rig.chain));
    EXPECT_TRUE(rig.effect.outputImage() == rig.chain);
    for (const double item : {0.0, 29.0}) {
        rig.effect.setValue(QStringLiteral("inputSelectedFilter"), item);
        EXPECT_TRUE(rig.render() == rig.chain) << item;
    }
    rig.effect.setValue(QStringLiteral("inputSelectedFilter"), 8.0);
    // Source Over at size 1 on the pad's centre: the chain's image.
    EXPECT_EQ(imagetest::maxDifference(pixels(rig.render()), pixels(rig.chain)), 0.0f);
    EXPECT_EQ(rig.effect.imageRect(), kFrame);
    // Half size centred on the pad.
    rig.effect.setValue(QStringLiteral("inputSize"), 0.5);
    rig.render();
    EXPECT_EQ(rig.effect.imageRect(), Rect(16, 8, 32, 16));
}

TEST(MaskFilter, AnAngleOfExactlyZeroKeepsTheMaskWhereItsExtentStarts)
{
    // A white mask of 32 × 32 whose extent starts at x = 8, centred on (32, 16): unrotated it
    // is only moved by (16, 0) and covers x 24 to 56; a full turn moves it to the origin
    // first, so that it covers 16 to 48.
    Rig rig;
    rig.effect.setInputMaskImage(Image::imageWithColor(Color(1, 1, 1, 1)).imageByCroppingToRect(Rect(8, 0, 32, 32)));
    struct Case
    {
        double angle;
        int redFrom, redTo;
    } cases[] = {{0, 24, 56}, {360, 16, 48}};
    for (const Case &c : cases) {
        rig.effect.setValue(QStringLiteral("inputRotation"), c.angle);
        const Image out = rig.render();
        for (int x : {20, 30, 52}) {
            const bool inside = x >= c.redFrom && x < c.redTo;
            EXPECT_NEAR(at(out, x, 16)[0], inside ? 1 : 0, 1e-3) << c.angle << " at " << x;
            EXPECT_NEAR(at(out, x, 16)[2], inside ? 0 : 1, 1e-3) << c.angle << " at " << x;
        }
    }
}

TEST(MaskFilter, ADrawnMaskIsRenderedOnceWhileItsRecordAndTheSizeHold)
{
    Rig rig;
    const MaskRecordRef mask = leftHalf();
    rig.effect.setCurrentMask(mask);
    for (int frame = 0; frame < 3; ++frame)
        rig.render();
    EXPECT_EQ(rig.effect.maskRenderings(), 1u);
    EXPECT_EQ(rig.well.previews, 1);
    // The chain's image inside, the unfiltered frame outside.
    const Image out = rig.render();
    EXPECT_NEAR(at(out, 10, 16)[0], 1, 1e-5);
    EXPECT_NEAR(at(out, 50, 16)[2], 1, 1e-5);

    rig.render(Image::imageWithColor(Color(1, 0, 0, 1)).imageByCroppingToRect(Rect(0, 0, 32, 32)));
    EXPECT_EQ(rig.effect.maskRenderings(), 2u);
    rig.render();
    EXPECT_EQ(rig.effect.maskRenderings(), 3u);
    rig.effect.setDrawnMask(nullptr); // an edit of the record
    rig.render();
    EXPECT_EQ(rig.effect.maskRenderings(), 4u);

    // "No mask" drops the preview from the well and renders without a mask.
    rig.effect.setCurrentMask(nullptr);
    EXPECT_EQ(imagetest::maxDifference(pixels(rig.render()), pixels(rig.chain)), 0.0f);
    EXPECT_TRUE(rig.well.picture.isNull());
    // A picture of the user's (with a file) stays and becomes the mask.
    rig.well.picture = QImage(64, 32, QImage::Format_RGB32);
    rig.well.picture.fill(Qt::black);
    rig.well.url = QUrl::fromLocalFile(QStringLiteral("/tmp/mask.png"));
    rig.render();
    EXPECT_FALSE(rig.well.picture.isNull());
    EXPECT_NEAR(at(rig.render(), 10, 16)[2], 1, 1e-5); // black mask: the unfiltered frame
}

TEST(MaskFilter, OpacityAndSmoothingActOnTheMask)
{
    Rig rig;
    rig.effect.setCurrentMask(leftHalf());
    rig.effect.setValue(QStringLiteral("inputOpacity"), 0.5);
    const auto half = at(rig.render(), 10, 16);
    EXPECT_NEAR(half[0], 0.5, 1e-3);
    EXPECT_NEAR(half[2], 0.5, 1e-3);

    // Smoothing is in preview pixels: 10 at a scaling of 0.5 blurs as 5 at full size.
    rig.effect.setValue(QStringLiteral("inputOpacity"), 1.0);
    rig.effect.setValue(QStringLiteral("inputSmoothing"), 10.0);
    rig.effect.setPreviewScaling(0.5);
    const auto preview = pixels(rig.render());
    rig.effect.setValue(QStringLiteral("inputSmoothing"), 5.0);
    rig.effect.setPreviewScaling(1);
    const auto full = pixels(rig.render());
    EXPECT_LT(imagetest::maxDifference(preview, full), 1e-6f);
    EXPECT_GT(at(rig.render(), 31, 16)[2], 0.2); // the edge is soft
}

TEST(MaskFilter, AnExportResumesThePathSearchAndTheSnapshotComesBack)
{
    Rig rig;
    auto path = std::make_shared<PathRecord>();
    path->pathPercentPoints = {{0.2, 0.5}, {0.5, 0.5}, {0.8, 0.5}};
    path->pathTimes = {MediaTime::zero(), MediaTime::make(600, 600), MediaTime::make(1200, 600)};
    rig.effect.setCurrentPath(path);
    rig.effect.setPreviewScaling(0.5);
    rig.render();
    EXPECT_EQ(rig.effect.lastPathIndex(), LiveAnimation::notFound);

    rig.effect.setFilterHasBlockedParameters(true);
    rig.effect.copyFilterParameters();
    rig.effect.setPreviewScaling(1);
    std::vector<quint64> indexes;
    for (const MediaTime &t : {MediaTime::zero(), MediaTime::zero(), MediaTime::make(900, 600)}) {
        rig.effect.setCurrentTime(t);
        rig.render();
        indexes.push_back(rig.effect.lastPathIndex());
    }
    EXPECT_EQ(indexes, (std::vector<quint64>{0, 0, 1}));
    // Without a drawn mask the layer's centre follows the sample.
    EXPECT_EQ(rig.effect.imageRect(), Rect(0, 0, 64, 32));
    rig.effect.setFilterHasBlockedParameters(false);
    rig.effect.restoreFilterParameters();
    EXPECT_EQ(rig.effect.previewScaling(), 0.5);
    EXPECT_EQ(rig.effect.lastPathIndex(), LiveAnimation::notFound);
}

} // namespace maskfiltertest
