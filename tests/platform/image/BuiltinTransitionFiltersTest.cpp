// The transition built-ins: their keys and defaults, both ends exact, a target share that
// never shrinks, and the swipe's edge.
#include "ColorToneTestSupport.h"

#include "platform/image/BuiltinFilters.h"
#include "platform/image/FilterRegistry.h"

#include <cmath>
#include <limits>
#include <numbers>

// Named after the file: unity builds compile it together with its neighbours.
namespace builtintransitionfilterstest {

using namespace colortonetest;

namespace {

constexpr double pi = std::numbers::pi;

const char *const kTransitions[] = {"CIDissolveTransition",           "CISwipeTransition",  "CIBarsSwipeTransition",
                                    "CIPageCurlTransition",           "CIRippleTransition", "CIFlashTransition",
                                    "CIPageCurlWithShadowTransition", "CIModTransition",    "CICopyMachineTransition"};

std::unique_ptr<Filter> transition(const char *name)
{
    registerBuiltinFilters();
    auto f = Filter::filterWithName(QString::fromLatin1(name));
    EXPECT_TRUE(f) << name;
    return f;
}

// The filter set up for a frame of `frame`: extent and centre on it, and for the page curl a
// backside and shading image, so that every input a compositor would give takes part.
std::unique_ptr<Filter> transitionFor(const char *name, const Rect &frame, const Image &image, const Image &target)
{
    auto f = transition(name);
    const QStringList keys = f->inputKeys();
    auto set = [&](const char *key, const QVariant &value) {
        if (keys.contains(QString::fromLatin1(key))) {
            EXPECT_TRUE(f->setValue(QString::fromLatin1(key), value)) << name << " " << key;
        }
    };
    set("inputImage", v(image));
    set("inputTargetImage", v(target));
    set("inputExtent", v(Vector::withRect(frame)));
    set("inputCenter", v(Vector{frame.midX(), frame.midY()}));
    set("inputBacksideImage", v(imagetest::patternImage(frame)));
    set("inputShadingImage",
        v(Image::imageWithColor(Color(1, 1, 1, 0.4)).imageByCroppingToRect(Rect(0, 0, 300, 300))));
    // Sizes for a small frame, so that each shows its geometry within it.
    set("inputRadius", 6.0);
    set("inputWidth", 8.0);
    set("inputBarOffset", 3.0);
    set("inputCompression", 20.0);
    return f;
}

Image imageAt(Filter &f, double t)
{
    EXPECT_TRUE(f.setValue(QStringLiteral("inputTime"), t));
    return f.outputImage();
}

// Each pixel of `rect` within 1/255 of the same pixel of `expected`.
void expectSame(const Image &actual, const Image &expected, const Rect &rect, const std::string &what)
{
    const auto a = imagetest::render(actual, rect), b = imagetest::render(expected, rect);
    ASSERT_EQ(a.data.size(), b.data.size()) << what;
    size_t bad = 0;
    for (size_t i = 0; i < a.data.size(); ++i)
        bad += std::abs(a.data[i] - b.data[i]) > 1.0f / 255;
    EXPECT_EQ(bad, 0u) << what;
}

// How many pixels of `rect` show the target colour.
int targetPixels(const Image &image, const Rect &rect, const Pixel &target)
{
    const auto r = imagetest::render(image, rect);
    int count = 0;
    for (size_t i = 0; i < r.data.size(); i += 4) {
        bool same = true;
        for (size_t c = 0; c < 4; ++c)
            same = same && std::abs(r.data[i + c] - target[c]) <= 2.0f / 255;
        count += same;
    }
    return count;
}

} // namespace

// Registered as transitions with their keys and defaults.
TEST(TransitionBuiltins, KeysAndDefaults)
{
    struct Case {
        const char *name;
        const char *display;
        QVariantMap defaults;
    };
    const QVariant extent = v(Vector{0, 0, 300, 300}), centre = v(Vector{150, 150});
    const Case cases[] = {
        {"CIDissolveTransition", "Dissolve", {}},
        {"CISwipeTransition",
         "Swipe",
         {{"inputExtent", extent}, {"inputColor", v(Color(1, 1, 1, 1))}, {"inputAngle", 0.0}, {"inputWidth", 300.0},
          {"inputOpacity", 0.0}}},
        {"CIBarsSwipeTransition", "Bars Swipe", {{"inputAngle", pi}, {"inputWidth", 30.0}, {"inputBarOffset", 10.0}}},
        {"CIPageCurlTransition",
         "Page Curl",
         {{"inputBacksideImage", QVariant()}, {"inputShadingImage", QVariant()}, {"inputExtent", extent}, {"inputAngle", 0.0},
          {"inputRadius", 100.0}}},
        {"CIPageCurlWithShadowTransition",
         "Page Curl With Shadow",
         {{"inputBacksideImage", QVariant()}, {"inputExtent", v(Vector{0, 0, 0, 0})}, {"inputAngle", 0.0}, {"inputRadius", 100.0},
          {"inputShadowSize", 0.5}, {"inputShadowAmount", 0.7}, {"inputShadowExtent", v(Vector{0, 0, 0, 0})}}},
        {"CIRippleTransition",
         "Ripple",
         {{"inputShadingImage", QVariant()}, {"inputCenter", centre}, {"inputExtent", extent}, {"inputWidth", 100.0},
          {"inputScale", 50.0}}},
        {"CIFlashTransition",
         "Flash",
         {{"inputCenter", centre}, {"inputExtent", extent}, {"inputColor", v(Color(1, 0.8, 0.6, 1))},
          {"inputMaxStriationRadius", 2.58}, {"inputStriationStrength", 0.5}, {"inputStriationContrast", 1.375},
          {"inputFadeThreshold", 0.85}}},
        {"CICopyMachineTransition",
         "Copy Machine",
         {{"inputExtent", extent}, {"inputColor", v(Color(0.6, 1, 0.8, 1))}, {"inputAngle", 0.0}, {"inputWidth", 200.0},
          {"inputOpacity", 1.3}}},
        {"CIModTransition",
         "Mod",
         {{"inputCenter", centre}, {"inputAngle", 2.0}, {"inputRadius", 150.0}, {"inputCompression", 300.0}}},
    };
    const QStringList transitions = (registerBuiltinFilters(), FilterRegistry::filterNames(kCICategoryTransition));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(transitions.contains(QString::fromLatin1(c.name)));
        auto f = transition(c.name);
        ASSERT_TRUE(f);
        const QVariantMap attributes = f->attributes();
        EXPECT_EQ(attributes.value(kCIAttributeFilterDisplayName).toString(), QString::fromLatin1(c.display));
        QStringList expectedKeys{"inputImage", "inputTargetImage"};
        expectedKeys << c.defaults.keys() << "inputTime";
        QStringList keys = f->inputKeys();
        EXPECT_EQ(keys.size(), expectedKeys.size());
        for (const QString &key : expectedKeys)
            EXPECT_TRUE(keys.contains(key)) << key.toStdString();
        EXPECT_EQ(f->valueForKey("inputTime").toDouble(), 0.0);
        EXPECT_EQ(attributes.value("inputTime").toMap().value(kCIAttributeMax).toDouble(), 1.0);
        for (auto it = c.defaults.begin(); it != c.defaults.end(); ++it)
            EXPECT_EQ(f->valueForKey(it.key()), it.value()) << it.key().toStdString();
    }
    // The documented minimums.
    const auto minimum = [](const char *name, const char *key) {
        return transition(name)->attributes().value(QString::fromLatin1(key)).toMap().value(kCIAttributeMin).toDouble();
    };
    EXPECT_EQ(minimum("CISwipeTransition", "inputWidth"), 0.1);
    EXPECT_EQ(minimum("CIBarsSwipeTransition", "inputWidth"), 2.0);
    EXPECT_EQ(minimum("CIBarsSwipeTransition", "inputBarOffset"), 1.0);
    EXPECT_EQ(minimum("CIPageCurlTransition", "inputRadius"), 0.01);
    EXPECT_EQ(minimum("CIRippleTransition", "inputScale"), -50.0);
}

// Time 0 (and below) is the image, time 1 (and above) the target, within 1/255 over the
// whole frame; a missing image gives nothing.
TEST(TransitionBuiltins, EndsAreTheTwoImages)
{
    const Rect frame(0, 0, 40, 24);
    const Image image = imagetest::patternImage(frame);
    const Image target = solid({0.25f, 0.5f, 0.75f, 1}, frame);
    for (const char *name : kTransitions) {
        SCOPED_TRACE(name);
        auto f = transitionFor(name, frame, image, target);
        expectSame(imageAt(*f, 0), image, frame, "t = 0");
        expectSame(imageAt(*f, -3), image, frame, "t < 0");
        expectSame(imageAt(*f, std::numeric_limits<double>::quiet_NaN()), image, frame, "t NaN");
        expectSame(imageAt(*f, 1), target, frame, "t = 1");
        expectSame(imageAt(*f, 7), target, frame, "t > 1");
        // Between the two it draws something of both, within the two images' extents.
        const Image middle = imageAt(*f, 0.5);
        ASSERT_FALSE(middle.isNull());
        EXPECT_TRUE(middle.extent().containsRect(frame));
        f->setValue("inputTargetImage", QVariant());
        EXPECT_TRUE(imageAt(*f, 0.5).isNull());
    }
}

// The part showing the target never shrinks as time rises, from none to all.
TEST(TransitionBuiltins, TargetShareNeverShrinks)
{
    const Rect frame(0, 0, 48, 32);
    const Pixel red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    const Image image = solid(red, frame), target = solid(blue, frame);
    const int all = int(frame.width * frame.height);
    for (const char *name : kTransitions) {
        SCOPED_TRACE(name);
        auto f = transitionFor(name, frame, image, target);
        if (f->inputKeys().contains("inputBacksideImage"))
            f->setValue("inputBacksideImage", v(image));
        int previous = -1;
        for (int step = 0; step <= 10; ++step) {
            const int share = targetPixels(imageAt(*f, step / 10.0), frame, blue);
            EXPECT_GE(share, previous) << "t = " << step / 10.0;
            previous = share;
            if (step == 0) {
                EXPECT_EQ(share, 0);
            }
        }
        EXPECT_EQ(previous, all);
    }
}

// Angle 0: a vertical edge moving right with the target behind it (on the left); π/2: a
// horizontal edge moving up with the target below it.
TEST(TransitionBuiltins, SwipeEdgeFollowsTheAngle)
{
    const Rect frame(0, 0, 40, 30);
    const Pixel red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    auto f = transitionFor("CISwipeTransition", frame, solid(red, frame), solid(blue, frame));
    f->setValue("inputWidth", 0.1); // a hard edge
    // The target's weight along a row (angle 0) or a column (π/2).
    auto edgeAt = [&](double t, bool up) {
        const auto r = imagetest::render(imageAt(*f, t), frame);
        const int length = up ? int(frame.height) : int(frame.width), other = up ? int(frame.width) : int(frame.height);
        int edge = -1;
        for (int across = 0; across < other; ++across) {
            int last = -1;
            for (int i = 0; i < length; ++i) {
                const Pixel p = up ? r.at(across, i) : r.at(i, across);
                if (p[2] > 0.5f)
                    last = i; // target
                else
                    EXPECT_LT(last, i) << "target ahead of image at t " << t;
            }
            if (across > 0) {
                EXPECT_EQ(last, edge) << "the edge is straight across";
            }
            edge = last;
        }
        return edge;
    };
    const int right1 = edgeAt(0.3, false), right2 = edgeAt(0.6, false);
    EXPECT_GT(right1, 0);
    EXPECT_GT(right2, right1);
    f->setValue("inputAngle", pi / 2);
    const int up1 = edgeAt(0.3, true), up2 = edgeAt(0.6, true);
    EXPECT_GT(up1, 0);
    EXPECT_GT(up2, up1);
}

// The page curl shows the backside mirrored on the rolled-over part: at angle 0 the page
// rolls from the right edge leftwards, so just behind the axis lies the back of the page's
// far right.
TEST(TransitionBuiltins, PageCurlShowsTheBacksideMirrored)
{
    const Rect frame(0, 0, 64, 8);
    // A backside that is its column number, so the column it shows says where it comes from.
    const auto columns = ColorKernel::create(QStringLiteral("columns"), [](const KernelSpan &s) {
        for (int i = 0; i < s.count; ++i) {
            float *o = s.out + 4 * i;
            o[0] = float(s.x + i) / 64.0f, o[1] = 0, o[2] = 0, o[3] = 1;
        }
    });
    auto f = transitionFor("CIPageCurlTransition", frame, solid({0, 1, 0, 1}, frame), solid({0, 0, 1, 1}, frame));
    f->setValue("inputBacksideImage", v(columns->applyWithExtent(frame, {})));
    f->setValue("inputShadingImage", QVariant());
    f->setValue("inputRadius", 2.0);
    const auto r = imagetest::render(imageAt(*f, 0.3), frame);
    // Left: the front of the page (green); right: the target (blue); between, the back (red),
    // its columns falling from the page's far edge down to the axis: mirrored.
    EXPECT_GT(r.at(0, 4)[1], 0.99f);
    EXPECT_GT(r.at(63, 4)[2], 0.99f);
    int backs = 0;
    float previous = 2;
    for (int x = 0; x < 64; ++x) {
        const Pixel p = r.at(x, 4);
        if (p[0] > 0.3f && p[1] < 0.01f && p[2] < 0.01f) {
            ++backs;
            EXPECT_LE(p[0], previous + 1e-4f) << "the back runs from the page's far edge at the left towards the axis"
                                              << " x " << x;
            previous = p[0];
        }
    }
    EXPECT_GT(backs, 4);
}

} // namespace builtintransitionfilterstest
