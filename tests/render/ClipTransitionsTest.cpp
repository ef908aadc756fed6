// The transition table: which filter each kind makes and with what inputs, the shading
// image, and the frame a kind gives.
#include "render/ClipTransitions.h"

#include "model/TransitionKindTitles.h"

#include "platform/image/ImageCoreTestSupport.h"
#include "platform/image/Vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// Named after the file: unity builds compile it together with its neighbours.
namespace cliptransitionstest {

namespace {

using imagetest::Pixel;

const Rect kExtent(10, 20, 640, 360);

Image solid(const Pixel &c, const Rect &extent)
{
    return Image::imageWithColor(Color(c[0], c[1], c[2], c[3])).imageByCroppingToRect(extent);
}

Pixel pixelAt(const Image &image, int x, int y) { return imagetest::render(image, Rect(x, y, 1, 1)).at(x, y); }

// Marks the shading image in the expectations; its pixels are checked on their own.
const QVariant kShading = QStringLiteral("shading");

struct Row {
    unsigned kind;
    const char *filter;
    QVariantMap set; // every input the kind sets; every other keeps the filter's default
};

QList<Row> table(const Image &backside)
{
    const QVariant extent = QVariant::fromValue(Vector{10, 20, 640, 360});
    const QVariant centre = QVariant::fromValue(Vector{320, 180});
    const QVariant back = QVariant::fromValue(backside);
    const auto swipe = [&](unsigned kind, std::optional<double> angle) {
        Row r{kind, "CISwipeTransition", {{"inputExtent", extent}}};
        if (angle)
            r.set.insert("inputAngle", *angle);
        return r;
    };
    const auto bars = [](unsigned kind, std::optional<double> angle) {
        Row r{kind, "CIBarsSwipeTransition", {}};
        if (angle)
            r.set.insert("inputAngle", *angle);
        return r;
    };
    const auto curl = [&](unsigned kind, double angle) {
        return Row{kind, "CIPageCurlTransition",
                   {{"inputShadingImage", kShading}, {"inputBacksideImage", back}, {"inputExtent", extent}, {"inputAngle", angle}}};
    };
    const auto shadowed = [&](unsigned kind, std::optional<double> angle) {
        Row r{kind, "CIPageCurlWithShadowTransition", {{"inputBacksideImage", back}}};
        if (angle)
            r.set.insert("inputAngle", *angle);
        return r;
    };
    return {
        {0, "CIDissolveTransition", {}},
        swipe(7, std::nullopt),
        swipe(8, 3.141592653589793),
        swipe(9, -1.5707963267948966),
        swipe(10, 1.5707963267948966),
        swipe(11, -0.7853981633974483),
        swipe(12, 0.7853981633974483),
        swipe(13, 3.9269908169872414),
        swipe(14, 2.356194490192345),
        bars(15, 1.5707963267948966),
        bars(16, 4.71238898038469),
        bars(17, 0.0),
        bars(18, std::nullopt),
        curl(27, -0.7853981633974483),
        curl(28, 0.7853981633974483),
        curl(29, 3.9269908169872414),
        curl(30, 2.356194490192345),
        shadowed(31, -0.7853981633974483),
        shadowed(32, 3.9269908169872414),
        shadowed(33, std::nullopt),
        shadowed(34, 3.141592653589793),
        {35, "CIRippleTransition", {{"inputShadingImage", kShading}, {"inputCenter", centre}, {"inputExtent", extent}}},
        {36, "CIFlashTransition", {{"inputCenter", centre}, {"inputExtent", extent}}},
        {37, "CICopyMachineTransition", {{"inputExtent", extent}}},
        {38, "CIModTransition", {{"inputCenter", centre}}},
    };
}

} // namespace

// Every index 0–41: the filter's name, each input the kind sets, the default of every other
// (image and time inputs left unset); no filter for the drawn kinds and above 40.
TEST(ClipTransitions, TableOverEveryIndex)
{
    const Image backside = solid({0.1f, 0.2f, 0.3f, 1}, kExtent);
    const QList<Row> rows = table(backside);
    for (unsigned kind = 0; kind <= 41; ++kind) {
        SCOPED_TRACE(kind);
        const auto filter = ClipTransitions::transitionForIndex(kind, kExtent, backside);
        const auto row = std::find_if(rows.begin(), rows.end(), [kind](const Row &r) { return r.kind == kind; });
        if (row == rows.end()) {
            EXPECT_FALSE(filter);
            continue;
        }
        ASSERT_TRUE(filter);
        EXPECT_EQ(filter->name(), QString::fromLatin1(row->filter));
        const auto fresh = Filter::filterWithName(QString::fromLatin1(row->filter));
        QStringList keys = filter->inputKeys();
        for (const QString &key : row->set.keys())
            EXPECT_TRUE(keys.contains(key)) << key.toStdString();
        for (const QString &key : keys) {
            const QVariant actual = filter->valueForKey(key);
            if (!row->set.contains(key)) {
                EXPECT_EQ(actual, fresh->valueForKey(key)) << key.toStdString() << " keeps its default";
                continue;
            }
            const QVariant expected = row->set.value(key);
            if (expected == kShading) {
                const Image shading = actual.value<Image>();
                ASSERT_FALSE(shading.isNull());
                EXPECT_EQ(shading.extent(), Rect(0, 0, 300, 300));
                // The page curls' opacities are single-precision 0.3 and 0.7; the ripple's 0 and 0.5.
                const bool ripple = kind == 35;
                EXPECT_NEAR(pixelAt(shading, 150, 150)[3], ripple ? 0.0 : double(0.3f), 1e-6) << key.toStdString();
                EXPECT_NEAR(pixelAt(shading, 0, 0)[3], ripple ? 0.5 : double(0.7f), 1e-6) << key.toStdString();
            } else {
                EXPECT_EQ(actual, expected) << key.toStdString();
            }
        }
        EXPECT_FALSE(filter->valueForKey("inputImage").isValid());
        EXPECT_FALSE(filter->valueForKey("inputTargetImage").isValid());
        EXPECT_EQ(filter->valueForKey("inputTime"), fresh->valueForKey("inputTime"));
    }
    // Without a backside image the page curls leave that input unset.
    EXPECT_FALSE(ClipTransitions::transitionForIndex(27, kExtent, Image())->valueForKey("inputBacksideImage").isValid());
    EXPECT_FALSE(ClipTransitions::transitionForIndex(31, kExtent, Image())->valueForKey("inputBacksideImage").isValid());
}

// 300 × 300; for (0, 0.5): transparent at the centre, half-opaque black in the corners; for
// (1, 1) opaque white at the centre.
TEST(ClipTransitions, ShadingImage)
{
    const Image shading = ClipTransitions::shadingImageWithAlpha0(0, 0.5);
    EXPECT_EQ(shading.extent(), Rect(0, 0, 300, 300));
    const Pixel centre = pixelAt(shading, 150, 150);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(centre[k], 0, 1e-6);
    for (const auto &[x, y] : {std::pair{0, 0}, {299, 0}, {0, 299}, {299, 299}}) {
        const Pixel corner = pixelAt(shading, x, y);
        EXPECT_NEAR(corner[3], 0.5, 1e-6);
        EXPECT_NEAR(corner[0] + corner[1] + corner[2], 0, 1e-6);
    }
    const Pixel white = pixelAt(ClipTransitions::shadingImageWithAlpha0(1, 1), 150, 150);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(white[k], 1, 1e-6);
}

// A filter kind, a drawn kind and a kind past the table.
TEST(ClipTransitions, FrameOfAKind)
{
    const Rect frame(0, 0, 16, 8);
    const Image outgoing = solid({1, 0, 0, 1}, frame), incoming = solid({0, 0, 1, 1}, frame);
    const Pixel dissolved = pixelAt(ClipTransitions::imageForTransition(0, 0.25, incoming, outgoing), 3, 3);
    EXPECT_NEAR(dissolved[0], 0.75, 1e-6);
    EXPECT_NEAR(dissolved[2], 0.25, 1e-6);
    const Pixel black = pixelAt(ClipTransitions::imageForTransition(1, 0.5, incoming, outgoing), 3, 3);
    EXPECT_NEAR(black[0] + black[1] + black[2], 0, 1e-6);
    EXPECT_NEAR(black[3], 1, 1e-6);
    for (unsigned kind : {41u, 99u})
        EXPECT_EQ(ClipTransitions::imageForTransition(kind, 0.5, incoming, outgoing), outgoing);
    // Every kind lands on the incoming image at t = 1 inside the frame, except where a drawn
    // kind's geometry keeps some of the outgoing (circle and star reveals keep the corners).
    for (unsigned kind = 0; kind <= ClipTransitions::kLastKind; ++kind) {
        if (kind == 23 || kind == 25)
            continue;
        SCOPED_TRACE(kind);
        const Pixel p = pixelAt(ClipTransitions::imageForTransition(kind, 1, incoming, outgoing), 0, 0);
        EXPECT_NEAR(p[0], 0, 1.0 / 255);
        EXPECT_NEAR(p[2], 1, 1.0 / 255);
    }
}

// The titles of the kinds that move one way name that way: half-way through, the incoming
// picture lies behind the moving edge, bars or roll, on the side they come from. Up is +y.
TEST(ClipTransitions, TitlesNameTheWayAKindMoves)
{
    const QStringList titles = TransitionKindTitles::titles();
    ASSERT_EQ(titles.size(), int(ClipTransitions::kLastKind) + 1);
    // Larger than a swipe's blended band (300 px), so that the band has sides.
    constexpr int kSize = 512;
    const Rect frame(0, 0, kSize, kSize);
    const Image outgoing = solid({0, 0, 0, 1}, frame), incoming = solid({1, 1, 1, 1}, frame);
    std::vector<unsigned> kinds;
    for (unsigned kind = 7; kind <= 18; ++kind)
        kinds.push_back(kind);
    for (unsigned kind = 27; kind <= 34; ++kind)
        kinds.push_back(kind);
    for (unsigned kind : kinds) {
        const QString title = titles[int(kind)];
        SCOPED_TRACE(title.toStdString());
        const QStringList words = title.split(QLatin1Char(' '));
        const double wx = words.contains(QStringLiteral("Right")) - words.contains(QStringLiteral("Left"));
        const double wy = words.contains(QStringLiteral("Up")) - words.contains(QStringLiteral("Down"));
        ASSERT_TRUE(wx != 0 || wy != 0);
        // Where the incoming picture shows, as its mean offset from the middle.
        const auto shown = imagetest::render(ClipTransitions::imageForTransition(kind, 0.5, incoming, outgoing), frame);
        double sum = 0, mx = 0, my = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const double w = shown.at(x, y)[1];
                sum += w, mx += w * (x + 0.5 - kSize / 2), my += w * (y + 0.5 - kSize / 2);
            }
        ASSERT_GT(sum, 0);
        mx /= sum, my /= sum;
        // Behind the motion on each named axis; nearer the middle on an axis not named (bars
        // leave at different times, so not on it).
        const double most = std::max(std::abs(mx), std::abs(my));
        for (const auto &[named, offset] : {std::pair{wx, mx}, std::pair{wy, my}}) {
            if (named != 0)
                EXPECT_LT(named * offset, -kSize / 16.0) << mx << " " << my;
            else
                EXPECT_LT(std::abs(offset), most / 2) << mx << " " << my;
        }
    }
}

} // namespace cliptransitionstest
