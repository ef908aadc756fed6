// The transition built-ins: their keys and defaults, both ends exact, a target share that
// never shrinks, the swipe's edge, and the page curl and ripple beside plain drawings.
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

// Premultiplied pixels that vary with the position, some of them partly transparent, so
// that what lies below shows through; `seed` makes different pictures.
Image varied(const Rect &extent, int seed)
{
    const auto kernel = ColorKernel::create(QStringLiteral("varied%1").arg(seed), [seed](const KernelSpan &s) {
        for (int i = 0; i < s.count; ++i) {
            const int x = s.x + i, y = s.y;
            const Pixel p = imagetest::patternAt(x + 13 * seed, y * (seed + 1));
            const float a = (x / 9 + y / 7 + seed) % 5 == 0 ? 0.5f : 1.0f;
            float *o = s.out + 4 * i;
            o[0] = p[0] * a, o[1] = p[1] * a, o[2] = p[2] * a, o[3] = a;
        }
    });
    return kernel->applyWithExtent(extent, {});
}

// A whole render of an image, read anywhere bilinearly (transparent off it).
struct Plain {
    imagetest::Rendered pixels;
    SamplerView view;
    explicit Plain(const Image &image)
        : pixels(imagetest::render(image, image.extent())),
          view{pixels.data.data(), ptrdiff_t(image.extent().width) * 4, int(image.extent().x), int(image.extent().y),
               int(image.extent().width), int(image.extent().height)}
    {
    }
    Pixel at(double x, double y) const
    {
        Pixel p;
        view.sample(x, y, p.data());
        return p;
    }
};

// The largest difference in any channel between two renders of `rect`.
float largestDifference(const Image &a, const Image &b, const Rect &rect)
{
    const auto x = imagetest::render(a, rect), y = imagetest::render(b, rect);
    float most = 0;
    for (size_t i = 0; i < x.data.size(); ++i)
        most = std::max(most, std::abs(x.data[i] - y.data[i]));
    return most;
}

// An image that draws each pixel of `extent` with `draw(x, y)`.
template <class Draw>
Image drawn(const Rect &extent, Draw draw)
{
    std::vector<float> pixels(size_t(extent.width * extent.height) * 4);
    for (int y = 0; y < int(extent.height); ++y)
        for (int x = 0; x < int(extent.width); ++x) {
            const Pixel p = draw(x + int(extent.x) + 0.5, y + int(extent.y) + 0.5);
            std::copy(p.begin(), p.end(), pixels.begin() + ptrdiff_t((size_t(y) * size_t(extent.width) + size_t(x)) * 4));
        }
    const auto kernel = ColorKernel::create(QStringLiteral("drawn"), [pixels, extent](const KernelSpan &s) {
        const float *row = pixels.data() + (size_t(s.y - int(extent.y)) * size_t(extent.width) + size_t(s.x - int(extent.x))) * 4;
        std::copy(row, row + 4 * s.count, s.out);
    });
    return kernel->applyWithExtent(extent, {});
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

namespace builtintransitionfilterstest {

// The page curl, drawn block by block and layer by layer, gives the picture a plain drawing
// of the roll gives pixel by pixel from whole renders of its inputs: the back mirrored over
// the page behind the roll and on the cylinder's upper half, lit by the shading image; the
// front on the near half; the target below, shadowed in front of the roll. Partly transparent
// pages show every layer; the angles include the table's diagonals; the times put the roll
// where the page's edge is still on the cylinder, just come down, in the middle and near the
// end, so that every block of the frame meets each layer's edges somewhere.
TEST(TransitionBuiltins, PageCurlAgreesWithAPlainDrawing)
{
    const Rect frame(4, 2, 300, 140);
    const Image image = varied(frame, 0), backside = varied(frame, 1), target = varied(frame, 2);
    const auto lightKernel = ColorKernel::create(QStringLiteral("light"), [](const KernelSpan &s) {
        for (int i = 0; i < s.count; ++i) {
            const float x = float(s.x + i) / 300.0f, a = 0.2f + 0.6f * x;
            float *o = s.out + 4 * i;
            o[0] = a * x, o[1] = a * 0.5f, o[2] = a * (1 - x), o[3] = a;
        }
    });
    const Image shading = lightKernel->applyWithExtent(Rect(0, 0, 300, 300), {});
    const Plain front(image), back(backside), below(target), light(shading);
    constexpr double radius = 30;
    struct Case {
        bool shadow;
        double angle;
        Rect shadowExtent;
    };
    const Case cases[] = {{false, -pi / 4, {}}, {false, pi / 4, {}}, {false, 5 * pi / 4, {}}, {false, 3 * pi / 4, {}},
                          {false, 0, {}},       {false, pi / 2, {}}, {true, -pi / 4, {}},      {true, pi, {}},
                          {true, 0.3, Rect(50, 20, 150, 60)}};
    for (const Case &c : cases) {
        auto f = transition(c.shadow ? "CIPageCurlWithShadowTransition" : "CIPageCurlTransition");
        f->setValue("inputImage", v(image));
        f->setValue("inputTargetImage", v(target));
        f->setValue("inputBacksideImage", v(backside));
        f->setValue("inputExtent", v(Vector::withRect(frame)));
        f->setValue("inputAngle", c.angle);
        f->setValue("inputRadius", radius);
        if (!c.shadow)
            f->setValue("inputShadingImage", v(shading));
        else if (!c.shadowExtent.isEmpty())
            f->setValue("inputShadowExtent", v(Vector::withRect(c.shadowExtent)));
        const double ux = std::cos(c.angle), uy = std::sin(c.angle);
        double pmin = 1e300, pmax = -1e300;
        for (double x : {frame.minX(), frame.maxX()})
            for (double y : {frame.minY(), frame.maxY()})
                pmin = std::min(pmin, ux * x + uy * y), pmax = std::max(pmax, ux * x + uy * y);
        const double reach = c.shadow ? 0.5 * 2 * radius : 0, amount = 0.7;
        const Rect limit = c.shadowExtent.isEmpty() ? frame : frame.intersected(c.shadowExtent);
        for (double t : {0.05, 0.15, 0.5, 0.85}) {
            SCOPED_TRACE(testing::Message() << "shadow " << c.shadow << " angle " << c.angle << " t " << t);
            const double d = pmax - t * (pmax - pmin + radius + reach + 1), far = d + radius;
            const Image plain = drawn(frame, [&](double x, double y) {
                const double p = ux * x + uy * y;
                const double a = std::asin(std::min(1.0, (p - d) / radius));
                Pixel bk{}, fr{}, tg = below.at(x, y);
                if (p <= far) {
                    // The page's back, on the cylinder's upper half and lying flat behind the
                    // roll, where the point it comes from lies on the page (with its last
                    // pixel's soft edge).
                    const double source = p <= d ? 2 * d + pi * radius - p : d + radius * (pi - a);
                    if (source <= pmax + 1) {
                        const double m = source - p;
                        bk = back.at(x + m * ux, y + m * uy);
                        if (!c.shadow && source <= pmax) {
                            const double along = std::clamp((far - p) / (2 * radius), 0.0, 1.0);
                            const Pixel l = light.at(150 + 149.5 * along, 150);
                            for (size_t n = 0; n < 3; ++n)
                                bk[n] = l[n] * bk[3] + bk[n] * (1 - l[3]);
                        }
                    }
                    const double m = p <= d ? 0 : d + radius * a - p;
                    fr = front.at(x + m * ux, y + m * uy);
                }
                double shade = 1;
                const double past = (p - far) / reach;
                if (c.shadow && past > 0 && past < 1 && x > limit.minX() && x < limit.maxX() && y > limit.minY() && y < limit.maxY())
                    shade = 1 - amount * (1 - past) * (1 - past);
                Pixel out;
                for (size_t n = 0; n < 4; ++n)
                    out[n] = bk[n] + (fr[n] + tg[n] * float(n < 3 ? shade : 1) * (1 - fr[3])) * (1 - bk[3]);
                return out;
            });
            EXPECT_LE(largestDifference(imageAt(*f, t), plain, frame), 1.0f / 255);
        }
    }
}

// The ripple, drawn block by block with rows cut at the ring's circles, gives the picture a
// plain drawing gives pixel by pixel: outside the ring the image, inside it the target, across
// it both displaced towards the centre (away for a negative scale) within their own pictures,
// blended and lit by the shading image.
TEST(TransitionBuiltins, RippleAgreesWithAPlainDrawing)
{
    const Rect frame(4, 2, 300, 140);
    const auto lightKernel = ColorKernel::create(QStringLiteral("ringlight"), [](const KernelSpan &s) {
        for (int i = 0; i < s.count; ++i) {
            const float x = float(s.x + i) / 300.0f, a = 0.1f + 0.8f * x;
            float *o = s.out + 4 * i;
            o[0] = a * (1 - x), o[1] = a * x, o[2] = a * 0.3f, o[3] = a;
        }
    });
    const Image shading = lightKernel->applyWithExtent(Rect(0, 0, 300, 300), {});
    // The filter's sine of π·u (Bhaskara's rational form).
    const auto sinePi = [](double u) {
        const float q = float(u) * (1 - float(u));
        return double(16 * q / (5 - 4 * q));
    };
    struct Case {
        double cx, cy, scale;
        Rect targetExtent;
    };
    const Case cases[] = {{154, 72, 50, frame}, {20, 130, -30, frame}, {154, 72, 50, Rect(40, 20, 200, 100)}};
    const Image image = varied(frame, 3);
    const Plain front(image), light(shading);
    for (const Case &c : cases) {
        const Image target = varied(c.targetExtent, 4);
        const Plain below(target);
        auto f = transition("CIRippleTransition");
        f->setValue("inputImage", v(image));
        f->setValue("inputTargetImage", v(target));
        f->setValue("inputShadingImage", v(shading));
        f->setValue("inputExtent", v(Vector::withRect(frame)));
        f->setValue("inputCenter", v(Vector{c.cx, c.cy}));
        f->setValue("inputWidth", 40.0);
        f->setValue("inputScale", c.scale);
        double reach = 0;
        for (double x : {frame.minX(), frame.maxX()})
            for (double y : {frame.minY(), frame.maxY()})
                reach = std::max(reach, std::hypot(x - c.cx, y - c.cy));
        const auto within = [](double v, double lo, double hi) { return std::clamp(v, lo + 0.5, hi - 0.5); };
        for (double t : {0.1, 0.4, 0.8}) {
            SCOPED_TRACE(testing::Message() << "centre " << c.cx << ", " << c.cy << " scale " << c.scale << " t " << t);
            const double outer = t * (reach + 40), inner = outer - 40;
            const Image plain = drawn(frame, [&](double x, double y) {
                const double dx = x - c.cx, dy = y - c.cy, rho = std::hypot(dx, dy);
                if (rho >= outer)
                    return front.at(x, y);
                if (rho <= inner)
                    return below.at(x, y);
                const double u = (rho - inner) / 40, k = (rho - c.scale * sinePi(u)) / rho;
                const double sx = c.cx + dx * k, sy = c.cy + dy * k;
                const Rect &a = frame, &b = c.targetExtent;
                const Pixel outside = front.at(within(sx, a.minX(), a.maxX()), within(sy, a.minY(), a.maxY()));
                const Pixel inside = below.at(within(sx, b.minX(), b.maxX()), within(sy, b.minY(), b.maxY()));
                const Pixel l = light.at(150 + 149.5 * std::abs(2 * u - 1), 150);
                const double w = u * u * (3 - 2 * u);
                Pixel out;
                for (size_t n = 0; n < 4; ++n)
                    out[n] = float(inside[n] + (outside[n] - inside[n]) * w);
                for (size_t n = 0; n < 3; ++n)
                    out[n] += float((l[n] * out[3] - out[n] * l[3]) * sinePi(u));
                return out;
            });
            EXPECT_LE(largestDifference(imageAt(*f, t), plain, frame), 1.0f / 255);
        }
    }
}

} // namespace builtintransitionfilterstest
