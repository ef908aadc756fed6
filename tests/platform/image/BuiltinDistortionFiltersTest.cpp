#include "ColorToneTestSupport.h"

#include "platform/image/BuiltinFilters.h"
#include "platform/image/ColorSpace.h"
#include "platform/image/FilterRegistry.h"
#include "platform/image/PixelBuffer.h"
#include "platform/image/ZoomBlur.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

// Named after the file: unity builds compile it together with its neighbours.
namespace builtindistortionfilterstest {

using namespace colortonetest;

namespace {

constexpr double pi = std::numbers::pi;
const QVariant none;

std::unique_ptr<Filter> makeBuiltin(const QString &name)
{
    registerBuiltinFilters();
    auto f = Filter::filterWithName(name);
    EXPECT_TRUE(f) << name.toStdString();
    return f;
}

Image run(const char *name, const QVariantMap &values)
{
    auto f = makeBuiltin(QString::fromLatin1(name));
    if (!f)
        return {};
    for (auto it = values.begin(); it != values.end(); ++it)
        EXPECT_TRUE(f->setValue(it.key(), it.value())) << name << " " << it.key().toStdString();
    return f->outputImage();
}

// One input's attribute dictionary as it must read.
QVariantMap attribute(const char *key, const char *cls, const char *type, const char *display, QVariant def = {},
                      QVariant min = {}, QVariant max = {}, QVariant smin = {}, QVariant smax = {}, QVariant id = {})
{
    return entry(QString::fromLatin1(key), cls, QString::fromLatin1(type), def, min, max, smin, smax, id, QString::fromLatin1(display));
}

QVariantMap img(const char *key = "inputImage", const char *display = "Image")
{
    return attribute(key, kClassImage, kCIAttributeTypeImage, display);
}
QVariantMap pos(const char *key, double x, double y, const char *display)
{
    return attribute(key, kClassVector, kCIAttributeTypePosition, display, v(Vector{x, y}));
}
QVariantMap centre() { return pos("inputCenter", 150, 150, "Center"); }
QVariantMap dist(const char *key, const char *display, double def, QVariant min, QVariant smin, QVariant smax, QVariant id = {})
{
    return attribute(key, kClassNumber, kCIAttributeTypeDistance, display, def, min, none, smin, smax, id);
}
QVariantMap scalar(const char *key, const char *display, double def, QVariant min, QVariant max, QVariant smin, QVariant smax,
                   QVariant id = {})
{
    return attribute(key, kClassNumber, kCIAttributeTypeScalar, display, def, min, max, smin, smax, id);
}
QVariantMap angle(const char *key, const char *display, double def, double smin, double smax)
{
    return attribute(key, kClassNumber, kCIAttributeTypeAngle, display, def, none, none, smin, smax, 0);
}

struct Expected {
    const char *name;
    const char *displayName;
    const char *category;
    QList<QVariantMap> inputs;
};

const QList<Expected> &expectedFilters()
{
    static const QList<Expected> list{
        {"CIBumpDistortion", "Bump Distortion", kCICategoryDistortionEffect,
         {img(), centre(), dist("inputRadius", "Radius", 300, 0, 0, 600),
          scalar("inputScale", "Scale", 0.5, none, none, -1, 1, 0)}},
        {"CIBumpDistortionLinear", "Bump Distortion Linear", kCICategoryDistortionEffect,
         {img(), centre(), dist("inputRadius", "Radius", 300, 0, 0, 600, 0), angle("inputAngle", "Angle", 0, 0, 2 * pi),
          scalar("inputScale", "Scale", 0.5, -1, none, 0, 1, 1)}},
        {"CIPinchDistortion", "Pinch Distortion", kCICategoryDistortionEffect,
         {img(), centre(), dist("inputRadius", "Radius", 300, 0, 0, 1000, 0), scalar("inputScale", "Scale", 0.5, 0, none, 0, 2, 0)}},
        {"CICircleSplashDistortion", "Circle Splash Distortion", kCICategoryDistortionEffect,
         {img(), centre(), dist("inputRadius", "Radius", 150, 0, 0, 1000)}},
        {"CIHoleDistortion", "Hole Distortion", kCICategoryDistortionEffect,
         {img(), centre(), dist("inputRadius", "Radius", 150, 0.01, 0.01, 1000, 0.1)}},
        {"CICircularWrap", "Circular Wrap Distortion", kCICategoryDistortionEffect,
         {img(), centre(), dist("inputRadius", "Radius", 150, 0, 0, 600), angle("inputAngle", "Angle", 0, -pi, pi)}},
        {"CIDisplacementDistortion", "Displacement Distortion", kCICategoryDistortionEffect,
         {img(), img("inputDisplacementImage", "Displacement Image"), dist("inputScale", "Scale", 50, 0, 0, 200, 0)}},
        {"CIGlassLozenge", "Glass Lozenge", kCICategoryDistortionEffect,
         {img(), pos("inputPoint0", 150, 150, "Point 0"), pos("inputPoint1", 350, 150, "Point 1"),
          dist("inputRadius", "Radius", 100, 0, 0, 1000, 100), scalar("inputRefraction", "Refraction", 1.7, 0, none, 0, 5, 1)}},
        {"CITorusLensDistortion", "Torus Lens Distortion", kCICategoryDistortionEffect,
         {img(), centre(), dist("inputRadius", "Radius", 160, 0, 0, 500, 0), dist("inputWidth", "Width", 80, 0, 0, 200, 0),
          scalar("inputRefraction", "Refraction", 1.7, 0, none, 0, 5, 1)}},
        {"CITwirlDistortion", "Twirl Distortion", kCICategoryDistortionEffect,
         {img(), centre(), dist("inputRadius", "Radius", 300, 0, 0, 500, 300), angle("inputAngle", "Angle", pi, -4 * pi, 4 * pi)}},
        {"CIVortexDistortion", "Vortex Distortion", kCICategoryDistortionEffect,
         {img(), centre(), dist("inputRadius", "Radius", 300, 0, 0, 800, 0), angle("inputAngle", "Angle", 56.55, -30 * pi, 30 * pi)}},
        {"CILightTunnel", "Light Tunnel Distortion", kCICategoryDistortionEffect,
         {img(), centre(), angle("inputRotation", "Rotation", 0, 0, pi / 2), dist("inputRadius", "Radius", 100, none, 1, 500, 0)}},
        {"CIZoomBlur", "Zoom Blur", kCICategoryBlur, {img(), centre(), dist("inputAmount", "Amount", 20, none, -200, 200, 0)}},
        {"CIMotionBlur", "Motion Blur", kCICategoryBlur,
         {img(), dist("inputRadius", "Radius", 20, 0, 0, 100, 0), angle("inputAngle", "Angle", 0, -pi, pi)}},
        {"CIMaskedVariableBlur", "Masked Variable Blur", kCICategoryBlur,
         {img(), img("inputMask", "Mask"), scalar("inputRadius", "Radius", 5, 0, none, 0, 10, 0)}},
        {"CIVignetteEffect", "Vignette Effect", kCICategoryColorEffect,
         {img(), centre(), scalar("inputIntensity", "Intensity", 1, -1, 1, -1, 1, 0), dist("inputRadius", "Radius", 150, 0, 0, 2000),
          scalar("inputFalloff", "Falloff", 0.5, 0, 1, 0, 1)}},
    };
    return list;
}

// A smooth opaque ramp: red grows to the right, green upwards, blue along the diagonal, all
// linear, so a bilinear read anywhere inside is exact.
Image ramp(const Rect &extent)
{
    static const auto kernel = ColorKernel::create(QStringLiteral("ramp"), [](const KernelSpan &s) {
        for (int i = 0; i < s.count; ++i) {
            const float x = float(s.x + i) + 0.5f, y = float(s.y) + 0.5f;
            s.out[4 * i] = x / 512.0f, s.out[4 * i + 1] = y / 512.0f, s.out[4 * i + 2] = (x + y) / 1024.0f;
            s.out[4 * i + 3] = 1;
        }
    });
    return kernel->applyWithExtent(extent, {});
}

// The ramp's value at a position (pixel-centre coordinates).
Pixel rampAt(double x, double y) { return {float(x / 512), float(y / 512), float((x + y) / 1024), 1}; }

void expectNear(const Pixel &a, const Pixel &b, float tolerance, const std::string &what)
{
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(a[k], b[k], tolerance) << what << " component " << k;
}

QVariant centreAt(double x, double y) { return v(Vector{x, y}); }

} // namespace

TEST(DistortionBuiltins, AttributeDictionaries)
{
    const QStringList registered = (registerBuiltinFilters(), FilterRegistry::filterNames());
    for (const Expected &e : expectedFilters()) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(registered.count(QString::fromLatin1(e.name)), 1);
        auto f = makeBuiltin(QString::fromLatin1(e.name));
        ASSERT_TRUE(f);
        expectAttributes(*f, QString::fromLatin1(e.name), QString::fromLatin1(e.displayName), e.inputs);
        EXPECT_TRUE(f->attributes().value(kCIAttributeFilterCategories).toStringList().contains(QString::fromLatin1(e.category)));
    }
}

// At zero strength a filter gives back its input; at full strength the pixels beyond its reach
// keep their exact values.
TEST(DistortionBuiltins, IdentitiesHoldExactly)
{
    const Rect rect(0, 0, 120, 90);
    const Image card = imagetest::patternImage(rect);
    using Kept = std::function<bool(double x, double y)>; // the pixel centres that must be exact
    const Kept everywhere = [](double, double) { return true; };
    const auto beyond = [](double d) { return Kept([d](double x, double y) { return std::hypot(x - 40, y - 30) > d; }); };
    const auto within = [](double d) { return Kept([d](double x, double y) { return std::hypot(x - 40, y - 30) < d; }); };
    struct Case {
        const char *name;
        QVariantMap values;
        Kept kept;
    };
    const QVariantMap small{{"inputCenter", centreAt(40, 30)}, {"inputRadius", 20.0}};
    auto with = [](QVariantMap m, std::initializer_list<std::pair<const char *, QVariant>> more) {
        for (const auto &[key, value] : more)
            m.insert(QString::fromLatin1(key), value);
        return m;
    };
    const QList<Case> cases{
        {"CIBumpDistortion", with(small, {{"inputScale", 0.0}}), everywhere},
        {"CIBumpDistortionLinear", with(small, {{"inputScale", 0.0}}), everywhere},
        {"CIPinchDistortion", with(small, {{"inputScale", 0.0}}), everywhere},
        {"CITwirlDistortion", with(small, {{"inputAngle", 0.0}}), everywhere},
        {"CIVortexDistortion", with(small, {{"inputAngle", 0.0}}), everywhere},
        {"CIGlassLozenge", {{"inputRefraction", 1.0}}, everywhere},
        {"CITorusLensDistortion", {{"inputRefraction", 1.0}}, everywhere},
        {"CITorusLensDistortion", {{"inputWidth", 0.0}}, everywhere},
        {"CIBumpDistortion", {{"inputRadius", 0.0}}, everywhere},
        {"CIHoleDistortion", {{"inputRadius", 0.0}}, everywhere},
        {"CILightTunnel", {{"inputRadius", 0.0}}, everywhere},
        {"CIZoomBlur", {{"inputAmount", 0.0}}, everywhere},
        {"CIMotionBlur", {{"inputRadius", 0.0}}, everywhere},
        {"CIVignetteEffect", {{"inputIntensity", 0.0}}, everywhere},
        {"CIDisplacementDistortion", {{"inputScale", 0.0}, {"inputDisplacementImage", v(card)}}, everywhere},
        {"CIBumpDistortion", small, beyond(20.5)},
        {"CIBumpDistortion", with(small, {{"inputScale", -1.0}}), beyond(20.5)},
        {"CIBumpDistortionLinear", with(small, {{"inputAngle", 0.3}, {"inputScale", -0.7}}),
         [](double x, double y) { return std::abs(-std::sin(0.3) * (x - 40) + std::cos(0.3) * (y - 30)) > 20.5; }},
        {"CIPinchDistortion", small, beyond(20.5)},
        {"CITwirlDistortion", with(small, {{"inputAngle", 5.0}}), beyond(20.5)},
        {"CIVortexDistortion", small, beyond(20.5)},
        {"CIGlassLozenge", {{"inputPoint0", centreAt(30, 30)}, {"inputPoint1", centreAt(60, 40)}, {"inputRadius", 15.0}},
         [](double x, double y) { return x > 76 || y > 56; }},
        {"CITorusLensDistortion", with(small, {{"inputWidth", 10.0}, {"inputRadius", 15.0}}), beyond(20.5)},
        {"CITorusLensDistortion", with(small, {{"inputWidth", 10.0}, {"inputRadius", 15.0}}), within(9.5)},
        {"CICircleSplashDistortion", with(small, {{"inputRadius", 60.0}}), within(59.5)},
        {"CILightTunnel", with(small, {{"inputRadius", 60.0}, {"inputRotation", 1.0}}), within(59.5)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap values = c.values;
        values.insert(QStringLiteral("inputImage"), v(card));
        const Image out = run(c.name, values);
        ASSERT_FALSE(out.isNull());
        EXPECT_EQ(out.extent(), rect);
        const auto rendered = imagetest::render(out, rect);
        int differing = 0, kept = 0;
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 120; ++x)
                if (c.kept(x + 0.5, y + 0.5)) {
                    ++kept;
                    differing += rendered.at(x, y) != imagetest::patternAt(x, y);
                }
        EXPECT_GT(kept, 100);
        EXPECT_EQ(differing, 0);
    }
}

// The centre stays where it is; pixels on either side of a rim differ by no more than the ramp
// does; the hole is empty inside; a splash repeats its rim.
TEST(DistortionBuiltins, CentresRimsHolesAndSplashes)
{
    const Rect rect(0, 0, 200, 200);
    const Image input = ramp(rect);
    const double cx = 100.5, cy = 100.5, R = 60;
    using Inside = std::function<bool(double x, double y)>; // where the distortion acts
    const Inside disc = [&](double x, double y) { return std::hypot(x - cx, y - cy) < R; };
    struct Case {
        const char *name;
        QVariantMap values;
        Inside inside;
    };
    const QList<Case> cases{
        {"CIBumpDistortion", {{"inputScale", 0.5}}, disc},
        {"CIBumpDistortion", {{"inputScale", -0.8}}, disc},
        {"CIPinchDistortion", {{"inputScale", 1.5}}, disc},
        {"CIPinchDistortion", {{"inputScale", -0.5}}, disc},
        {"CITwirlDistortion", {{"inputAngle", 3.0}}, disc},
        {"CIVortexDistortion", {{"inputAngle", 56.55}}, disc},
        {"CICircleSplashDistortion", {}, disc},
        {"CILightTunnel", {{"inputRotation", 1.2}}, disc},
        {"CITorusLensDistortion", {{"inputWidth", 40.0}, {"inputRefraction", 2.5}},
         [&](double x, double y) { return std::abs(std::hypot(x - cx, y - cy) - R) < 20; }},
        {"CIGlassLozenge", {{"inputPoint0", centreAt(cx - 40, cy)}, {"inputPoint1", centreAt(cx + 40, cy)}, {"inputRefraction", 0.6}},
         [&](double x, double y) { return std::hypot(std::max(std::abs(x - cx) - 40, 0.0), y - cy) < R; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.values.isEmpty() ? 0.0 : c.values.first().toDouble()));
        QVariantMap values = c.values;
        values.insert(QStringLiteral("inputImage"), v(input));
        if (!values.contains(QStringLiteral("inputPoint0")))
            values.insert(QStringLiteral("inputCenter"), centreAt(cx, cy));
        values.insert(QStringLiteral("inputRadius"), R);
        const auto out = imagetest::render(run(c.name, values), rect);
        expectNear(out.at(100, 100), rampAt(cx, cy), 1e-6f, "centre");
        float jump = 0;
        int crossings = 0;
        for (int y = 0; y + 1 < 200; ++y)
            for (int x = 0; x + 1 < 200; ++x)
                for (const auto &[dx, dy] : {std::pair{1, 0}, {0, 1}})
                    if (c.inside(x + 0.5, y + 0.5) != c.inside(x + dx + 0.5, y + dy + 0.5)) {
                        ++crossings;
                        for (size_t k = 0; k < 3; ++k)
                            jump = std::max(jump, std::abs(out.at(x + dx, y + dy)[k] - out.at(x, y)[k]));
                    }
        EXPECT_GT(crossings, 100);
        EXPECT_LE(jump, 2.0f / 255);
    }

    // Hole: nothing inside R, the picture pushed out beyond it.
    const auto holed = imagetest::render(
        run("CIHoleDistortion", {{"inputImage", v(input)}, {"inputCenter", centreAt(cx, cy)}, {"inputRadius", R}}), rect);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) < R) {
                ASSERT_EQ(holed.at(x, y), (Pixel{0, 0, 0, 0})) << x << "," << y;
            }
    const double k = std::sqrt(1 - R * R / (99.0 * 99.0));
    expectNear(holed.at(199, 100), rampAt(cx + 99 * k, cy), 1e-5f, "hole at 99");

    // Splash: at 2R (and anywhere outside) a pixel is its ray's rim point.
    const double r = 45;
    const auto splashed = imagetest::render(
        run("CICircleSplashDistortion", {{"inputImage", v(input)}, {"inputCenter", centreAt(cx, cy)}, {"inputRadius", r}}), rect);
    for (const auto &[dx, dy] : {std::pair{90, 0}, {0, -90}, {-54, 72}, {70, 70}, {-90, 30}}) {
        const double d = std::hypot(dx, dy);
        expectNear(splashed.at(100 + dx, 100 + dy), rampAt(cx + dx * r / d, cy + dy * r / d), 1e-5f, "splash");
    }
}

// Where the pixels go: a positive bump magnifies its middle, a pinch shrinks it, a twirl turns
// anticlockwise, a light tunnel streams the rim, a lens magnifies towards its axis.
TEST(DistortionBuiltins, DirectionsOfTheWarps)
{
    const Rect rect(0, 0, 200, 200);
    const Image input = ramp(rect);
    const QVariantMap common{{"inputImage", v(input)}, {"inputCenter", centreAt(100.5, 100.5)}, {"inputRadius", 60.0}};
    auto at = [&](const char *name, QVariantMap values, int x, int y) {
        const QStringList keys = makeBuiltin(QString::fromLatin1(name))->inputKeys();
        for (auto it = common.begin(); it != common.end(); ++it)
            if (!values.contains(it.key()) && keys.contains(it.key()))
                values.insert(it.key(), it.value());
        return pixelOf(run(name, values), x, y);
    };
    // 30 px right of the centre: u = 1/2.
    const double bumpK = std::pow(1 - 0.5 * (1 - 0.25), 2);
    expectNear(at("CIBumpDistortion", {{"inputScale", 0.5}}, 130, 100), rampAt(100.5 + 30 * bumpK, 100.5), 1e-5f, "bump");
    expectNear(at("CIPinchDistortion", {{"inputScale", 1.0}}, 130, 100), rampAt(100.5 + 60 * std::sqrt(0.5), 100.5), 1e-5f,
               "pinch");
    // Turned by π/2 · (1/2)²: the pixel shows what lay clockwise of it.
    const double phi = pi / 2 / 4;
    expectNear(at("CITwirlDistortion", {{"inputAngle", pi / 2}}, 130, 100),
               rampAt(100.5 + 30 * std::cos(phi), 100.5 - 30 * std::sin(phi)), 1e-5f, "twirl");
    // 95 px out: the rim point turned by the rotation.
    const double tunnel = 0.5 * std::log(95 / 60.0);
    expectNear(at("CILightTunnel", {{"inputRotation", 0.5}}, 100 + 95, 100),
               rampAt(100.5 + 60 * std::cos(tunnel), 100.5 + 60 * std::sin(tunnel)), 1e-5f, "tunnel");
    // A lozenge along x: 20 px above its axis, refraction 2 (k = ½), samples 20·(1 − ½·(1 − 1/9)).
    expectNear(at("CIGlassLozenge",
                  {{"inputPoint0", centreAt(60.5, 100.5)}, {"inputPoint1", centreAt(140.5, 100.5)}, {"inputRefraction", 2.0}},
                  100, 120),
               rampAt(100.5, 100.5 + 20 * (1 - 0.5 * (1 - 1.0 / 9))), 1e-5f, "lozenge");
    // A torus of width 40 about radius 40: 10 px outside the centre line samples 10·(1 − ½·¾).
    expectNear(at("CITorusLensDistortion", {{"inputRadius", 40.0}, {"inputWidth", 40.0}, {"inputRefraction", 2.0}}, 150, 100),
               rampAt(100.5 + 40 + 10 * (1 - 0.5 * 0.75), 100.5), 1e-5f, "torus");
    // The linear bump across a horizontal line moves only vertically.
    expectNear(at("CIBumpDistortionLinear", {{"inputScale", 0.5}}, 170, 130), rampAt(170.5, 100.5 + 30 * bumpK), 1e-5f,
               "linear bump");
}

TEST(DistortionBuiltins, CircularWrapLaysColumnsRoundTheCircle)
{
    // A ramp picture 200 × 40: red grows with the column, green with the row.
    const Image input = ramp(Rect(0, 0, 200, 40));
    const double R = 50;
    const Image out = run("CICircularWrap", {{"inputImage", v(input)}, {"inputCenter", centreAt(100, 100)}, {"inputRadius", R},
                                             {"inputAngle", pi / 2}});
    EXPECT_EQ(out.extent(), Rect(10, 10, 180, 180));
    const auto r = imagetest::render(out, Rect(10, 10, 180, 180));
    int inside = 0, checked = 0;
    for (int y = 10; y < 190; ++y)
        for (int x = 10; x < 190; ++x) {
            // Clockwise from straight up, one column per pixel of arc at R; rows outwards.
            const double vx = x + 0.5 - 100, vy = y + 0.5 - 100;
            double t = pi / 2 - std::atan2(vy, vx);
            t -= 2 * pi * std::floor(t / (2 * pi));
            const double sx = R * t, sy = std::hypot(vx, vy) - R;
            if (sy < 0) {
                inside += r.at(x, y) == Pixel{0, 0, 0, 0};
                ++checked;
            } else if (sx > 200.5 || sy > 40.5) {
                EXPECT_EQ(r.at(x, y)[3], 0.0f) << x << "," << y;
            } else if (sx > 1 && sx < 199 && sy > 1 && sy < 39) {
                expectNear(r.at(x, y), rampAt(sx, sy), 2e-5f, std::to_string(x) + "," + std::to_string(y));
            }
        }
    EXPECT_EQ(inside, checked);
}

TEST(DistortionBuiltins, DisplacementFollowsTheMap)
{
    const Rect rect(0, 0, 40, 40);
    const Image input = ramp(rect);
    // r = 0.75, g = 0.5: two pixels to the right for a scale of 8; the map covers the left half.
    const Image map = solid({0.75f, 0.5f, 0, 1}, Rect(0, 0, 20, 40));
    const auto r = imagetest::render(run("CIDisplacementDistortion", {{"inputImage", v(input)}, {"inputDisplacementImage", v(map)},
                                                                      {"inputScale", 8.0}}),
                                     rect);
    expectNear(r.at(10, 10), rampAt(12.5, 10.5), 1e-6f, "on the map");
    expectNear(r.at(30, 10), rampAt(30.5, 10.5), 0, "off the map");
    EXPECT_TRUE(run("CIDisplacementDistortion", {{"inputImage", v(input)}}).isNull());
}

// No input value, however far out, gives NaN, a crash or unbounded work.
TEST(DistortionBuiltins, ExtremeValuesStayFinite)
{
    const Rect rect(0, 0, 64, 48);
    const Image input = ramp(rect);
    const double huge = 1e30;
    const QList<QVariantMap> variations{
        {{"inputRadius", 0.0}},
        {{"inputRadius", huge}},
        {{"inputRadius", 1e-300}},
        {{"inputCenter", centreAt(32, 24)}},
        {{"inputCenter", centreAt(32.5, 24.5)}, {"inputRadius", 1e9}},
        {{"inputCenter", centreAt(huge, -huge)}},
        {{"inputScale", huge}},
        {{"inputScale", -huge}},
        {{"inputAngle", huge}},
        {{"inputRotation", -huge}},
        {{"inputRefraction", 0.0}},
        {{"inputRefraction", -huge}},
        {{"inputRefraction", huge}},
        {{"inputWidth", huge}},
        {{"inputAmount", huge}},
        {{"inputAmount", -huge}},
        {{"inputIntensity", -huge}},
        {{"inputFalloff", huge}},
        {{"inputPoint0", centreAt(-huge, 0)}, {"inputPoint1", centreAt(huge, 1)}},
    };
    for (const Expected &e : expectedFilters()) {
        auto probe = makeBuiltin(QString::fromLatin1(e.name));
        for (const QVariantMap &variation : variations) {
            QVariantMap values{{"inputImage", v(input)}, {"inputDisplacementImage", v(input)}, {"inputMask", v(input)}};
            for (auto it = variation.begin(); it != variation.end(); ++it)
                values.insert(it.key(), it.value());
            auto f = makeBuiltin(QString::fromLatin1(e.name));
            for (auto it = values.begin(); it != values.end(); ++it)
                if (probe->inputKeys().contains(it.key()))
                    f->setValue(it.key(), it.value());
            const Image out = f->outputImage();
            ASSERT_FALSE(out.isNull()) << e.name;
            const auto r = imagetest::render(out, rect);
            ASSERT_EQ(r.data.size(), size_t(64 * 48 * 4)) << e.name;
            int bad = 0;
            for (float x : r.data)
                bad += !std::isfinite(x);
            EXPECT_EQ(bad, 0) << e.name << " " << variation.firstKey().toStdString();
        }
    }
}

// A strong twirl of a picture with its edges repeated reads far past the picture: the same bits
// as a twirl of a picture that has the repeats in its own pixels, inside the picture and out,
// with the twirl wholly on it, over an edge, or about a point off it.
TEST(DistortionBuiltins, TwirlOfRepeatedEdgesReadsThemAsPixels)
{
    const Rect frame(0, 0, 120, 80);
    static const auto repeated = ColorKernel::create(QStringLiteral("repeatedPattern"), [](const KernelSpan &s) {
        for (int i = 0; i < s.count; ++i) {
            const imagetest::Pixel p = imagetest::patternAt(std::clamp(s.x + i, 0, 119), std::clamp(s.y, 0, 79));
            std::copy(p.begin(), p.end(), s.out + 4 * i);
        }
    });
    const Image clamped = imagetest::patternImage(frame).imageByClampingToExtent();
    const Image reference = repeated->applyWithExtent(Rect(-300, -300, 720, 680), {});
    const struct {
        double cx, cy, radius, angle;
    } cases[] = {
        {60, 40, 80, 2 * pi},   // the middle, reaching past every edge
        {60, 40, 45, -9.0},     // the middle, past the top and bottom only
        {5, 70, 50, 4.0},       // over a corner
        {150, 40, 60, 3 * pi},  // about a point right of the picture
        {60, 40, 30, 0.5},      // wholly on the picture
    };
    for (const auto &c : cases) {
        const auto twirl = [&](const Image &in) {
            return run("CITwirlDistortion", {{"inputImage", v(in)}, {"inputCenter", centreAt(c.cx, c.cy)},
                                             {"inputRadius", c.radius}, {"inputAngle", c.angle}});
        };
        const Rect shown(-40, -30, 200, 140);
        const std::vector<float> got = imagetest::render(twirl(clamped), shown).data;
        const std::vector<float> want = imagetest::render(twirl(reference), shown).data;
        ASSERT_EQ(got.size(), want.size());
        size_t differ = 0;
        for (size_t i = 0; i < got.size(); ++i)
            differ += !(got[i] == want[i]);
        EXPECT_EQ(differ, 0u) << c.cx << " " << c.cy << " " << c.radius << " " << c.angle;
    }
}

// Every pixel is a function of its position: renders in other strips give the same bits.
TEST(DistortionBuiltins, SameBitsForAnyStripLayout)
{
    const Rect rect(0, 0, 300, 220);
    const Image input = imagetest::patternImage(rect);
    const QList<std::pair<const char *, QVariantMap>> cases{
        {"CITwirlDistortion", {{"inputCenter", centreAt(150, 110)}, {"inputRadius", 100.0}, {"inputAngle", 9.0}}},
        {"CIBumpDistortionLinear", {{"inputAngle", 0.7}, {"inputScale", -0.9}}},
        {"CILightTunnel", {{"inputRotation", 1.3}, {"inputRadius", 40.0}}},
        {"CIZoomBlur", {{"inputAmount", 35.0}}},
        {"CIMotionBlur", {{"inputAngle", 0.6}, {"inputRadius", 13.5}}},
        {"CIMotionBlur", {{"inputAngle", 2.0}, {"inputRadius", 7.0}}},
    };
    for (const auto &[name, base] : cases) {
        QVariantMap values = base;
        values.insert(QStringLiteral("inputImage"), v(input));
        const Image out = run(name, values);
        const std::vector<float> whole = imagetest::render(out, rect, imagetest::unmanaged({{"OmbrelRenderStripHeight", 4096}})).data;
        for (int strip : {1, 7, 64}) {
            const auto data = imagetest::render(out, rect, imagetest::unmanaged({{"OmbrelRenderStripHeight", strip}})).data;
            EXPECT_TRUE(data == whole) << name << " strips of " << strip;
        }
        // A part of the picture alone is the same as the part of the whole, to its last
        // columns (a width that is no multiple of a vector's).
        const auto part = imagetest::render(out, Rect(37, 51, 90, 70));
        size_t differ = 0;
        for (int y = 51; y < 121; ++y)
            for (int x = 37; x < 127; ++x) {
                const size_t i = (size_t(y) * 300 + size_t(x)) * 4;
                differ += part.at(x, y) != Pixel{whole[i], whole[i + 1], whole[i + 2], whole[i + 3]};
            }
        EXPECT_EQ(differ, 0u) << name;
    }
}

TEST(DistortionBuiltins, MotionBlurSpreadsALineEvenly)
{
    // A vertical line one pixel wide, blurred across it by radius 2: 1/5 on five pixels.
    const Image line = solid({1, 1, 1, 1}, Rect(10, 0, 1, 20));
    const Image out = run("CIMotionBlur", {{"inputImage", v(line)}, {"inputRadius", 2.0}, {"inputAngle", 0.0}});
    EXPECT_EQ(out.extent(), Rect(8, 0, 5, 20));
    const auto r = imagetest::render(out, Rect(5, 5, 11, 1));
    for (int x = 5; x < 16; ++x)
        EXPECT_FLOAT_EQ(r.at(x, 5)[3], x >= 8 && x <= 12 ? 0.2f : 0.0f) << x;
    // Turned a quarter, the same across a horizontal line.
    const Image across = run("CIMotionBlur", {{"inputImage", v(solid({1, 1, 1, 1}, Rect(0, 10, 20, 1)))}, {"inputRadius", 2.0},
                                              {"inputAngle", pi / 2}});
    const auto c = imagetest::render(across, Rect(5, 5, 1, 11));
    for (int y = 5; y < 16; ++y)
        EXPECT_FLOAT_EQ(c.at(5, y)[3], y >= 8 && y <= 12 ? 0.2f : 0.0f) << y;
    // At any angle and length a flat field stays flat and the total is kept.
    for (double a : {0.3, 1.0, -2.5}) {
        const Image flat = run("CIMotionBlur", {{"inputImage", v(solid({0.5f, 0.25f, 1, 1}, Rect(0, 0, 80, 80)))}, {"inputRadius", 9.3},
                                                {"inputAngle", a}});
        expectNear(pixelOf(flat, 40, 40), {0.5f, 0.25f, 1, 1}, 1e-5f, "flat");
        const Image spot = run("CIMotionBlur", {{"inputImage", v(solid({1, 1, 1, 1}, Rect(40, 40, 1, 1)))}, {"inputRadius", 9.3},
                                                {"inputAngle", a}});
        const auto s = imagetest::render(spot, Rect(20, 20, 41, 41));
        double total = 0;
        for (size_t i = 3; i < s.data.size(); i += 4)
            total += s.data[i];
        EXPECT_NEAR(total, 1.0, 1e-5) << a;
    }
}

TEST(DistortionBuiltins, ZoomBlurKeepsRaysAndItsCentre)
{
    // The colour depends only on the direction from the centre.
    static const auto rays = ColorKernel::create(QStringLiteral("rays"), [](const KernelSpan &s) {
        for (int i = 0; i < s.count; ++i) {
            const double a = std::atan2(s.y + 0.5 - 60, s.x + i + 0.5 - 80);
            s.out[4 * i] = float(0.5 + 0.5 * std::cos(a)), s.out[4 * i + 1] = float(0.5 + 0.5 * std::sin(a));
            s.out[4 * i + 2] = 0, s.out[4 * i + 3] = 1;
        }
    });
    const Rect rect(0, 0, 160, 120);
    const Image input = rays->applyWithExtent(rect, {});
    const Image out = run("CIZoomBlur", {{"inputImage", v(input)}, {"inputCenter", centreAt(80, 60)}, {"inputAmount", 20.0}});
    EXPECT_EQ(out.extent(), rect);
    const auto a = imagetest::render(input, rect), b = imagetest::render(out, rect);
    float worst = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            if (std::hypot(x + 0.5 - 80, y + 0.5 - 60) > 15)
                for (size_t k = 0; k < 3; ++k)
                    worst = std::max(worst, std::abs(a.at(x, y)[k] - b.at(x, y)[k]));
    EXPECT_LT(worst, 0.01f);
    // A ramp is smeared towards the centre: a pixel 60 px right of it takes the mean of the
    // segment reaching 20% of the way in.
    const Image smeared = run("CIZoomBlur", {{"inputImage", v(ramp(rect))}, {"inputCenter", centreAt(80.5, 60.5)}, {"inputAmount", 20.0}});
    EXPECT_NEAR(pixelOf(smeared, 140, 60)[0], float((140.5 - 6) / 512), 0.25f / 512);
    expectNear(pixelOf(smeared, 80, 60), rampAt(80.5, 60.5), 1e-6f, "centre");
}

// The zoom blur is built from a few steps of few reads each; against the mean of many reads
// along each pixel's segment it stays within what the eye tells apart, with the centre inside,
// on the edge of and outside the frame, smearing inwards and outwards.
TEST(DistortionBuiltins, ZoomBlurIsTheMeanAlongEachSegment)
{
    // Gradients, a disc and a checkerboard: hard edges but no detail finer than a few pixels.
    static const auto scene = ColorKernel::create(QStringLiteral("zoomScene"), [](const KernelSpan &s) {
        for (int i = 0; i < s.count; ++i) {
            const int x = s.x + i, y = s.y;
            s.out[4 * i] = float(0.5 + 0.4 * std::sin(x / 9.0) * std::cos(y / 13.0));
            s.out[4 * i + 1] = std::hypot(x - 50.0, y - 40.0) < 25 ? 0.9f : 0.2f;
            s.out[4 * i + 2] = ((x / 16 + y / 16) & 1) ? 0.8f : 0.1f;
            s.out[4 * i + 3] = 1;
        }
    });
    const Rect rect(0, 0, 160, 120);
    const Image input = scene->applyWithExtent(rect, {});
    const std::vector<float> in = imagetest::render(input, rect).data;
    // Bilinear, off the frame transparent or (clamped) its nearest edge pixel, added into `sum`.
    const auto addBilinear = [&](double x, double y, bool clamped, double *sum) {
        const double fx = x - 0.5, fy = y - 0.5;
        const int ix = int(std::floor(fx)), iy = int(std::floor(fy));
        const double tx = fx - ix, ty = fy - iy;
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) {
                int px = ix + dx, py = iy + dy;
                if (clamped)
                    px = std::clamp(px, 0, 159), py = std::clamp(py, 0, 119);
                else if (px < 0 || py < 0 || px >= 160 || py >= 120)
                    continue;
                const double w = (dx ? tx : 1 - tx) * (dy ? ty : 1 - ty);
                for (size_t c = 0; c < 4; ++c)
                    sum[c] += w * in[(size_t(py) * 160 + size_t(px)) * 4 + c];
            }
    };
    struct Case {
        double cx, cy, amount;
        bool clamped = false; // an unbounded picture, which goes tile by tile
    };
    // Short smears (10) take steps that read only a few rows away, worked out band by band.
    const Case cases[]{{80, 60, 20}, {0, 60, 35},  {200, -30, 25}, {80, 60, -30},      {50, 100, 60},
                       {80, 60, 90}, {80, 60, 10}, {20, 60, -10},  {30, 20, 30, true}};
    for (const Case &c : cases) {
        const Image out = run("CIZoomBlur", {{"inputImage", v(c.clamped ? input.imageByClampingToExtent() : input)},
                                             {"inputCenter", centreAt(c.cx, c.cy)},
                                             {"inputAmount", c.amount}});
        if (!c.clamped) {
            ASSERT_EQ(out.extent(), rect);
        }
        const std::vector<float> got = imagetest::render(out, rect).data;
        // Reads under half a pixel apart.
        constexpr int kReads = 200;
        double total = 0, worst = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x) {
                double sum[4] = {0, 0, 0, 0};
                for (int j = 0; j < kReads; ++j) {
                    const double k = 1 - c.amount / 100 * (j + 0.5) / kReads;
                    addBilinear(c.cx + (x + 0.5 - c.cx) * k, c.cy + (y + 0.5 - c.cy) * k, c.clamped, sum);
                }
                for (size_t ch = 0; ch < 4; ++ch) {
                    const double e = std::abs(sum[ch] / kReads - got[(size_t(y) * 160 + size_t(x)) * 4 + ch]);
                    total += e, worst = std::max(worst, e);
                }
            }
        // On average within a level of an 8-bit picture; at worst, where a hard edge meets the
        // few reads of a short smear, a tenth.
        EXPECT_LT(total / (160 * 120 * 4), 1.0 / 255) << c.cx << " " << c.cy << " " << c.amount << " " << c.clamped;
        EXPECT_LT(worst, 0.1) << c.cx << " " << c.cy << " " << c.amount << " " << c.clamped;
    }
}

// An 8-bit BGRA frame with every byte value in each channel, at no whole number of eight
// pixels wide; tagged with `space` when there is one.
Image eightBitFrame(int w, int h, const ColorSpaceRef &space = {})
{
    PixelBufferRef buffer = PixelBuffer::create(w, h, kCVPixelFormatType_32BGRA);
    for (int y = 0; y < h; ++y) {
        auto *row = static_cast<uint8_t *>(buffer->baseAddress()) + size_t(y) * buffer->bytesPerRow();
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                row[4 * x + c] = uint8_t((x * 13 + y * 7 + c * 61) & 255);
    }
    return space ? Image::imageWithPixelBuffer(buffer, {{QStringLiteral("kCIImageColorSpace"), QVariant::fromValue(space)}})
                 : Image::imageWithPixelBuffer(buffer);
}

// The steps a zoom blur works out before the strips are split between the threads by runs of
// rows, each run working out again the rows of the run before that it reads: whatever the
// threads, the strips and the part of the frame rendered, every pixel comes out the same bits.
// The cases mix steps that read a few rows away with steps that read farther (worked out
// over the whole frame), with the centre inside, below and beside the picture, smearing
// inwards and outwards.
TEST(DistortionBuiltins, ZoomBlurIsTheSameWhateverTheThreadsAndStrips)
{
    const Rect rect(0, 0, 200, 300);
    struct Case {
        double cx, cy, amount;
        bool eightBit; // an 8-bit frame, whose steps may go in 16-bit words
    };
    const Case cases[]{{100, 150, 20, false}, {-40, 320, 60, false}, {100, -50, 40, false}, {60, 200, -30, false},
                       {100, 150, 90, false},  {100, 150, 20, true},  {-40, 320, 60, true},   {60, 200, -30, true}};
    struct Options {
        int threads, strip;
    };
    const Options variants[]{{3, 7}, {8, 1}, {2, 64}};
    const Rect part(30, 40, 90, 200);
    for (const Case &c : cases) {
        const Image input = c.eightBit ? eightBitFrame(200, 300) : imagetest::patternImage(rect);
        const Image out = zoomBlurred(input, Vector{c.cx, c.cy}, c.amount, 1);
        const std::vector<float> reference =
            imagetest::render(out, rect, imagetest::unmanaged({{"OmbrelRenderThreadCount", 1}, {"OmbrelRenderStripHeight", 1000}})).data;
        for (const Options &o : variants) {
            const QVariantMap options = imagetest::unmanaged({{"OmbrelRenderThreadCount", o.threads}, {"OmbrelRenderStripHeight", o.strip}});
            EXPECT_TRUE(imagetest::render(out, rect, options).data == reference) << c.cx << " " << c.cy << " " << c.amount << " " << o.threads;
            const std::vector<float> got = imagetest::render(out, part, options).data;
            size_t differ = 0;
            for (int y = 0; y < int(part.height); ++y)
                for (int x = 0; x < int(part.width); ++x)
                    for (size_t ch = 0; ch < 4; ++ch)
                        differ += got[(size_t(y) * size_t(part.width) + size_t(x)) * 4 + ch] !=
                                  reference[(size_t(y + int(part.y)) * 200 + size_t(x + int(part.x))) * 4 + ch];
            EXPECT_EQ(differ, 0u) << c.cx << " " << c.cy << " " << c.amount << " " << o.threads << " part";
        }
    }
}

// Faded in its last step, the zoom blur is the filter's result with every channel scaled by
// the opacity: on either path of steps (a segment crossing the centre at 150), with no smear
// at all, and the same bits at an opacity of 1.
TEST(DistortionBuiltins, ZoomBlurFadesInItsLastStep)
{
    const Rect rect(0, 0, 120, 90);
    const Image input = imagetest::patternImage(rect);
    for (const double amount : {0.0, 8.0, 20.0, -30.0, 150.0}) {
        const Image blurred = run("CIZoomBlur", {{"inputImage", v(input)}, {"inputCenter", centreAt(70, 40)}, {"inputAmount", amount}});
        const std::vector<float> whole = imagetest::render(blurred, rect).data;
        for (const double opacity : {1.0, 0.4, 0.0}) {
            const std::vector<float> faded = imagetest::render(zoomBlurred(input, Vector{70, 40}, amount, opacity), rect).data;
            ASSERT_EQ(faded.size(), whole.size());
            float worst = 0;
            for (size_t i = 0; i < whole.size(); ++i)
                worst = std::max(worst, std::abs(faded[i] - float(opacity) * whole[i]));
            if (opacity == 1)
                EXPECT_EQ(worst, 0.0f) << amount;
            else
                EXPECT_LT(worst, 1e-5f) << amount << " " << opacity;
        }
    }
}

// The zoom blur works an 8-bit frame's steps out in 16-bit words where it can (steps that
// read only a few rows away), from the frame's bytes: within 1/255 of the blur of the same
// pixels come to it as floats through another node, and no 8-bit level apart once rounded as
// the 8-bit output rounds. Where it cannot (steps reading far), the frame's rows are
// converted to floats as the frame's reads convert them: the same bits. A frame whose colours
// the render converts is left to its own reads: the same bits too. Cases: short and long
// smears, one step only, the centre outside, a smear outwards strong enough that eight
// columns read more than sixteen pixels, and a faded blur.
TEST(DistortionBuiltins, ZoomBlurOfAnEightBitFrameIsThatOfItsPixels)
{
    static const auto copy = ColorKernel::create(QStringLiteral("zoomTestCopy"), [](const KernelSpan &s) {
        std::copy_n(s.inputs[0], 4 * s.count, s.out);
    }, {KernelArgument::Type::Sampler});
    const struct {
        int w, h;
        double cx, cy, amount, opacity;
        bool managed, exact;
    } cases[] = {
        {123, 77, 60, 40, 20, 1, false, false},  {123, 77, 60, 40, 20, 0.7, false, false}, {123, 77, -30, 90, 60, 1, false, false},
        {123, 77, 60, 40, 1.5, 1, false, false}, {123, 77, 100, 20, -30, 1, false, false},  {45, 77, 20, 30, -110, 1, false, false},
        {66, 300, 33, 150, 90, 1, false, true},  {123, 77, 60, 40, 20, 1, true, true},
    };
    for (const auto &c : cases) {
        const ColorSpaceRef space = c.managed ? ColorSpace::named(ColorSpace::Name::ITUR_2020) : ColorSpaceRef{};
        const Image frame = eightBitFrame(c.w, c.h, space), through = copy->applyWithExtent(frame.extent(), {frame});
        const QVariantMap options = c.managed ? QVariantMap{} : imagetest::unmanaged();
        const Vector centre{c.cx, c.cy};
        const std::vector<float> got = imagetest::render(zoomBlurred(frame, centre, c.amount, c.opacity), frame.extent(), options).data;
        const std::vector<float> want = imagetest::render(zoomBlurred(through, centre, c.amount, c.opacity), frame.extent(), options).data;
        ASSERT_EQ(got.size(), want.size());
        size_t differ = 0;
        float worst = 0;
        int worstLevels = 0;
        const auto level = [](float v) { return int(std::clamp(v * 255 + 0.5f, 0.0f, 255.0f)); };
        for (size_t i = 0; i < got.size(); ++i) {
            differ += got[i] != want[i];
            worst = std::max(worst, std::abs(got[i] - want[i]));
            worstLevels = std::max(worstLevels, std::abs(level(got[i]) - level(want[i])));
        }
        const std::string what = std::to_string(c.w) + " " + std::to_string(c.amount) + (c.managed ? " managed" : "");
        if (c.exact) {
            EXPECT_EQ(differ, 0u) << what;
        }
        EXPECT_LE(worst, 1 / 255.0f) << what;
        EXPECT_LE(worstLevels, 1) << what;
        EXPECT_GT(maxDifference(got, imagetest::render(frame, frame.extent(), options).data), 0.01f) << what << ": smeared";
    }
}

TEST(DistortionBuiltins, MaskedVariableBlurFollowsItsMask)
{
    const Rect rect(0, 0, 60, 40);
    const Image input = imagetest::patternImage(rect);
    const std::vector<float> sharp = imagetest::render(input, rect).data;
    const auto blurred = [&](const Image &mask) {
        return imagetest::render(run("CIMaskedVariableBlur", {{"inputImage", v(input)}, {"inputMask", v(mask)}, {"inputRadius", 6.0}}),
                                 rect)
            .data;
    };
    EXPECT_TRUE(blurred(solid({0, 0, 0, 1}, rect)) == sharp);
    EXPECT_TRUE(blurred(Image::emptyImage()) == sharp);
    const std::vector<float> gaussian =
        imagetest::render(run("CIGaussianBlur", {{"inputImage", v(input)}, {"inputRadius", 6.0}}), rect).data;
    // The widest level is made on a smaller picture: close to the Gaussian, not equal to it.
    EXPECT_LT(maxDifference(blurred(solid({1, 1, 1, 1}, rect)), gaussian), 0.005f);
    // A half-grey mask lies between the two.
    const std::vector<float> between = blurred(solid({0.5f, 0.5f, 0.5f, 1}, rect));
    EXPECT_GT(maxDifference(between, sharp), 0.01f);
    EXPECT_GT(maxDifference(between, gaussian), 0.01f);
    EXPECT_TRUE(run("CIMaskedVariableBlur", {{"inputImage", v(input)}}).isNull());
}

TEST(DistortionBuiltins, VignetteEffectDarkensOrLightensOutside)
{
    const Rect rect(0, 0, 400, 300);
    const Image grey = solid({0.5f, 0.5f, 0.5f, 0.5f}, rect);
    const QVariantMap base{{"inputImage", v(grey)}, {"inputCenter", centreAt(200.5, 150.5)}, {"inputRadius", 100.0}};
    auto with = [&](double intensity) {
        QVariantMap m = base;
        m.insert(QStringLiteral("inputIntensity"), intensity);
        return run("CIVignetteEffect", m);
    };
    // Inside R(1 − falloff) untouched, beyond R by the full intensity; alpha kept.
    expectNear(straight(pixelOf(with(0.8), 230, 150)), {0.5f, 0.5f, 0.5f, 0.5f}, 1e-6f, "inside");
    expectNear(straight(pixelOf(with(0.8), 350, 150)), {0.1f, 0.1f, 0.1f, 0.5f}, 1e-6f, "outside");
    expectNear(straight(pixelOf(with(-0.5), 350, 150)), {0.75f, 0.75f, 0.75f, 0.5f}, 1e-6f, "lightened");
    // Halfway through the falloff, smoothstep gives one half.
    expectNear(straight(pixelOf(with(1.0), 275, 150)), {0.25f, 0.25f, 0.25f, 0.5f}, 1e-6f, "falloff");
}

} // namespace builtindistortionfilterstest
