/*
 * Checks image kernels by applying them to small images and comparing the rendered pixels with
 * numbers worked out by hand. A test takes a kernel from KernelRegistry by name, or builds one
 * from a lambda, and calls applyWithExtent with an output extent and a list of images, numbers or
 * vectors whose order and types must suit that kernel. The Image that comes back is rendered over
 * a rectangle, often larger than the extent, so that pixels outside the domain can be shown to be
 * transparent. Expected pixels are premultiplied RGBA, while Color arguments are straight.
 */
#include "ImageCoreTestSupport.h"

#include "platform/image/Kernel.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace imagetest;

namespace {

// A colour image has no bounds of its own, so the crop is what gives the result a finite extent
// that a test can pass on as the kernel's domain.
Image solid(const Color &c, const Rect &r)
{
    return Image::imageWithColor(c).imageByCroppingToRect(r);
}

// Compares each component within an absolute tolerance. The default suits values that pass through
// little arithmetic; the chroma key test passes a looser one.
void expectPixel(const Pixel &got, const Pixel &want, float tolerance = 1e-6f)
{
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(got[k], want[k], tolerance) << "component " << k;
}

TEST(Kernel, MixWeightsAndDomain)
{
    const auto mix = KernelRegistry::kernelWithName("mix");
    ASSERT_TRUE(mix);
    const Image a = solid(Color(1, 0, 0, 1), Rect(0, 0, 4, 4));
    const Image b = solid(Color(0, 0, 1, 1), Rect(-4, -4, 12, 12)); // larger than A
    struct Case {
        double w;
        Pixel expected;
    };
    // The weight belongs to the first image: the result is a * w + b * (1 - w). At 0.25, red is
    // 0.25 and blue 0.75; at 1.5, blue gets 1 - 1.5 = -0.5, which has to survive rendering as a
    // negative float.
    for (const Case &c : {Case{1, {1, 0, 0, 1}}, Case{0, {0, 0, 1, 1}}, Case{0.25, {0.25, 0, 0.75, 1}},
                          Case{1.5, {1.5, 0, -0.5, 1}} /* not clamped */}) {
        SCOPED_TRACE(c.w);
        const Image m = mix->applyWithExtent(a.extent(), {a, b, c.w});
        EXPECT_EQ(m.extent(), a.extent());
        // The rectangle runs from -2 to 6 on both axes, beyond the extent of 0 to 4. B covers -4
        // to 8, so at (-1, -1) it does have colour, and a transparent result there proves that the
        // extent passed to the kernel does the cutting.
        const Rendered r = render(m, Rect(-2, -2, 8, 8));
        expectPixel(r.at(2, 2), c.expected);
        expectPixel(r.at(-1, -1), {0, 0, 0, 0}); // B is cut to A's extent
        expectPixel(r.at(5, 1), {0, 0, 0, 0});
    }
}

TEST(Kernel, SourceOverWorkedNumbersAndDomain)
{
    const auto over = KernelRegistry::kernelWithName("sourceover");
    ASSERT_TRUE(over);
    EXPECT_EQ(over->kind(), Kernel::Kind::General);
    const Image background = solid(Color(0, 0, 1, 1), Rect(0, 0, 6, 6));
    const Image image = Image::imageWithColor(Color(1, 0, 0, 0.5)); // premultiplied (0.5, 0, 0, 0.5)
    // The background comes first and the image over it second. With the premultiplied image (0.5,
    // 0, 0, 0.5), the result is image + background * (1 - 0.5) = (0.5, 0, 0.5, 1).
    const Image out = over->applyWithExtent(background.extent(), {background, image});
    EXPECT_EQ(out.extent(), background.extent());
    const Rendered r = render(out, Rect(-1, 0, 8, 1));
    expectPixel(r.at(3, 0), {0.5, 0, 0.5, 1});
    expectPixel(r.at(-1, 0), {0, 0, 0, 0}); // the image is infinite, the domain is not
    // Same as the engine's own compositing.
    const Rendered same = render(image.imageByCompositingOverImage(background), Rect(3, 0, 1, 1));
    expectPixel(same.at(3, 0), {0.5, 0, 0.5, 1});
}

TEST(Kernel, AlphaTurnsBlackTransparent)
{
    const auto alpha = KernelRegistry::kernelWithName("alpha");
    ASSERT_TRUE(alpha);
    struct Case {
        Color in;
        Pixel out;
    };
    // The new alpha is the largest colour component and the colour itself stays as it is: (0.2,
    // 0.6, 0.4) gets alpha 0.6. Black therefore becomes fully transparent and white stays opaque,
    // and no component exceeds the alpha, so the result is a valid premultiplied pixel.
    for (const Case &c : {Case{Color(0, 0, 0, 1), {0, 0, 0, 0}}, Case{Color(0.2, 0.6, 0.4, 1), {0.2f, 0.6f, 0.4f, 0.6f}},
                          Case{Color(1, 1, 1, 1), {1, 1, 1, 1}}}) {
        const Image in = solid(c.in, Rect(0, 0, 2, 2));
        const Image out = alpha->applyWithExtent(in.extent(), {in});
        expectPixel(render(out, Rect(0, 0, 1, 1)).at(0, 0), c.out);
    }
}

TEST(Kernel, HslIdentityBrightensAndDarkens)
{
    const auto hsl = KernelRegistry::kernelWithName("hsl");
    ASSERT_TRUE(hsl);
    const Image in = patternImage(Rect(0, 0, 16, 8));
    const Rendered original = render(in, in.extent());
    // Renders over the input's own extent, so the returned data lines up float by float with that
    // of the original. The numbers go in as saturation, luminance factor and then the third
    // factor, which stays 1 throughout this test.
    auto apply = [&](double s, double l, double c) { return render(hsl->applyWithExtent(in.extent(), {in, s, l, c}), in.extent()); };
    EXPECT_EQ(apply(1, 1, 1).data, original.data) << "(1, 1, 1) is the identity, bit for bit";
    // Adds up the colour components and steps over the fourth float of each pixel, since a
    // constant alpha would only dilute the ratios tested below.
    auto sum = [](const Rendered &r) {
        double s = 0;
        for (size_t i = 0; i < r.data.size(); i += 4)
            s += r.data[i] + r.data[i + 1] + r.data[i + 2];
        return s;
    };
    // The bounds of 1.2 and 0.8 are looser than the factors 1.4 and 0.6, so the test fixes the
    // direction and rough size of the change and not an exact gain.
    EXPECT_GT(sum(apply(1, 1.4, 1)), sum(original) * 1.2);
    EXPECT_LT(sum(apply(1, 0.6, 1)), sum(original) * 0.8);
    // Saturation 0 gives grey.
    const Pixel grey = apply(0, 1, 1).at(5, 3);
    EXPECT_NEAR(grey[0], grey[1], 1e-6);
    EXPECT_NEAR(grey[1], grey[2], 1e-6);
}

// A straight colour of Rec. 709 luma y and colour difference (cb, cr).
Color fromYCbCr(double y, double cb, double cr, double alpha = 1)
{
    // Undoes Cr = (r - y) / 1.5748 and Cb = (b - y) / 1.8556, then solves the luma sum for green.
    // For y 0.5, cb 0, cr 0.14: r = 0.7205, b = 0.5 and green = (0.5 - 0.1532 - 0.0361) / 0.7152 =
    // 0.4345.
    const double r = y + 1.5748 * cr, b = y + 1.8556 * cb;
    return Color(r, (y - 0.2126 * r - 0.0722 * b) / 0.7152, b, alpha);
}

TEST(Kernel, ChromaKeyMixesTowardsTheBackgroundByColourDifference)
{
    const auto key = KernelRegistry::colorKernelWithName("GSChromaKeyFilter");
    ASSERT_TRUE(key);
    const Rect extent(0, 0, 2, 2);
    const Image background = solid(Color(0, 0, 1, 1), extent);
    const Vector green = Vector::withXYZW(0, 1, 0, 1);
    const Vector grey = Vector::withXYZW(0.5, 0.5, 0.5, 1);
    struct Case
    {
        const char *name;
        Color pixel;
        Vector key;
        double w; // the background's share
    };
    // Grey has colour difference (0, 0), so the distance to it is simply the length of (cb, cr):
    // (0.05, -0.06) gives 0.078, inside 0.08. Between 0.08 and 0.20 the share falls along a
    // smoothstep: 0.11 is t = 0.25, and t * t * (3 - 2t) = 0.15625 is what the pixel keeps. The
    // key's alpha scales the background's share.
    const Case cases[] = {
        {"the key itself", Color(0, 1, 0, 1), green, 1},
        {"far from it", Color(1, 0, 0, 1), green, 0},
        {"a key of alpha 0.5", Color(0, 1, 0, 1), Vector::withXYZW(0, 1, 0, 0.5), 0.5},
        {"a key of alpha 0", Color(0, 1, 0, 1), Vector::withXYZW(0, 1, 0, 0), 0},
        {"within 0.08", fromYCbCr(0.5, 0.05, -0.06), grey, 1},
        {"halfway, 0.14", fromYCbCr(0.5, 0, 0.14), grey, 0.5},
        {"a quarter of the way, 0.11", fromYCbCr(0.3, -0.11, 0), grey, 1 - 0.15625},
        {"0.20 and beyond", fromYCbCr(0.5, 0.12, 0.16), grey, 0},
        {"another luma, same colour difference", fromYCbCr(0.9, 0, 0), grey, 1},
        {"half covered, of the key colour", Color(0, 1, 0, 0.5), green, 1},
        {"transparent", Color(0, 0, 0, 0), green, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Image in = solid(c.pixel, extent);
        const Image out = key->applyWithExtent(extent, {in, background, c.key});
        EXPECT_EQ(out.extent(), extent);
        // Both inputs are read back through the renderer, so the mix below works on premultiplied
        // values, alpha included. The half covered green pixel, with a share of 1, must therefore
        // end as opaque background.
        const Pixel p = render(in, extent).at(1, 1), b = render(background, extent).at(1, 1);
        Pixel want;
        for (size_t k = 0; k < 4; ++k)
            want[k] = float(p[k] * (1 - c.w) + b[k] * c.w);
        expectPixel(render(out, extent).at(1, 1), want, 1e-5f);
    }
}

TEST(Kernel, HsvKeyClearsAHueBandRoundTheCircle)
{
    const auto key = KernelRegistry::colorKernelWithName("CKHsv");
    ASSERT_TRUE(key);
    // A straight colour of hue h (degrees), saturation s and value v.
    auto hsv = [](double h, double s, double v, double alpha = 1) {
        // Here c is the spread between the largest and smallest component, x the middle component
        // above the smallest, and m the smallest. For hue 170, s 0.8, v 0.9: c = 0.72, x = 0.6, m
        // = 0.18, which gives (0.18, 0.9, 0.78).
        const double c = v * s, x = c * (1 - std::fabs(std::fmod(h / 60, 2) - 1)), m = v - c;
        double r = 0, g = 0, b = 0;
        switch (int(h / 60) % 6) {
        case 0: r = c, g = x; break;
        case 1: r = x, g = c; break;
        case 2: g = c, b = x; break;
        case 3: g = x, b = c; break;
        case 4: r = x, b = c; break;
        default: r = c, b = x; break;
        }
        return Color(r + m, g + m, b + m, alpha);
    };
    struct Case
    {
        const char *name;
        Color pixel;
        double centre, width, tolerance;
        bool keyed;
    };
    // The width is the whole band, half on each side: 100 about 120 keys 70 to 170, ends included,
    // and 20 about 355 keys 345 to 5 through 0. Centres wrap, so 480 and -240 both mean 120. A
    // pixel also needs a value of at least 1 - tolerance, so 0.3 accepts 0.7 and refuses 0.69.
    // Colours with no saturation stay even when the band is the whole circle.
    const Case cases[] = {
        {"green at the defaults", hsv(120, 1, 1), 120, 100, 1, true},
        {"red at the defaults", hsv(0, 1, 1), 120, 100, 1, false},
        {"the band's edge", hsv(170, 0.8, 0.9), 120, 100, 1, true},
        {"just past it", hsv(171, 0.8, 0.9), 120, 100, 1, false},
        {"grey has no hue", Color(0.5, 0.5, 0.5, 1), 0, 360, 1, false},
        {"black has no hue", Color(0, 0, 0, 1), 0, 360, 1, false},
        {"white has no hue", Color(1, 1, 1, 1), 0, 360, 1, false},
        {"round the circle: 2 from 355", hsv(2, 1, 1), 355, 20, 1, true},
        {"round the circle: 346 from 355", hsv(346, 1, 1), 355, 20, 1, true},
        {"round the circle: 6 from 355", hsv(6, 1, 1), 355, 20, 1, false},
        {"a centre past 360", hsv(120, 1, 1), 480, 10, 1, true},
        {"a negative centre", hsv(120, 1, 1), -240, 10, 1, true},
        {"the whole circle", hsv(300, 0.1, 0.5), 0, 360, 1, true},
        {"bright enough for tolerance 0.3", hsv(120, 1, 0.7), 120, 100, 0.3, true},
        {"too dark for it", hsv(120, 1, 0.69), 120, 100, 0.3, false},
        {"tolerance 0 keys full value only", hsv(120, 0.5, 1), 120, 100, 0, true},
        {"half covered, keyed by its own colour", hsv(120, 1, 1, 0.5), 120, 100, 1, true},
    };
    const Rect extent(0, 0, 2, 2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Image in = solid(c.pixel, extent);
        const Image out = key->applyWithExtent(extent, {in, c.centre, c.width, c.tolerance});
        const Pixel p = render(in, extent).at(0, 0);
        // A keyed pixel loses its colour along with its alpha, and any other comes through as it
        // went in; there is no partial result between the two.
        expectPixel(render(out, extent).at(0, 0), c.keyed ? Pixel{0, 0, 0, 0} : p);
    }
}

TEST(Kernel, UnknownNamesAndBadArguments)
{
    // Lookup reports failure by an empty pointer. The colour lookup also checks the kind:
    // "sourceover" exists, as an earlier test shows, but is a general kernel.
    EXPECT_FALSE(KernelRegistry::kernelWithName("no-such-kernel"));
    EXPECT_FALSE(KernelRegistry::colorKernelWithName("sourceover")) << "a general kernel is not a colour kernel";
    const auto mix = KernelRegistry::kernelWithName("mix");
    const Image a = solid(Color(1, 0, 0, 1), Rect(0, 0, 4, 4));
    EXPECT_TRUE(mix->applyWithExtent(a.extent(), {a, 0.5}).isNull()) << "too few arguments";
    EXPECT_TRUE(mix->applyWithExtent(a.extent(), {a, 0.5, a}).isNull()) << "a number where a sampler belongs";
    EXPECT_TRUE(mix->applyWithExtent(a.extent(), {a, Image(), 0.5}).isNull()) << "a null image";
    // An empty output extent is checked through the result's extent, where the bad argument lists
    // above are checked through isNull.
    EXPECT_TRUE(mix->applyWithExtent(Rect(), {a, a, 0.5}).extent().isEmpty());
}

TEST(Kernel, WarpAndGeneralKernelsReadTheirRegionOfInterest)
{
    const Image in = patternImage(Rect(0, 0, 40, 30));
    // A warp reading 3 pixels to the left equals a whole-pixel shift.
    const auto shift = WarpKernel::create("shift", [](const WarpSpan &s) {
        // Positions are interleaved x and y, so index 2 * i changes x alone. Each entry starts at
        // the output pixel's place and is turned into the place to read from, which is why
        // subtracting 3 moves the picture right by 3.
        for (int i = 0; i < s.count; ++i)
            s.positions[2 * i] -= 3;
    });
    // The region of interest has to follow the warp: it moves by the same -3, and the negative
    // inset adds one pixel on each side for reads at the border. Output columns 10 to 19 ask for
    // input columns 6 to 17.
    const auto roi = [](int, const Rect &r) { return r.offsetBy(-3, 0).insetBy(-1, -1); };
    const Image warped = shift->applyWithExtent(Rect(3, 0, 40, 30), roi, in, {});
    const Image moved = in.imageByApplyingTransform(AffineTransform::makeTranslation(3, 0));
    // Strips of four rows make the renderer ask for many small regions, so a region of interest
    // that is too small would show in the result instead of being hidden by one large read.
    const QVariantMap strips = unmanaged({{"OmbrelRenderStripHeight", 4}});
    EXPECT_EQ(render(warped, Rect(0, 0, 46, 30), strips).data, render(moved, Rect(0, 0, 46, 30), strips).data);

    // A general kernel averaging each pixel with the one two rows below, across strip edges.
    const auto vertical = GeneralKernel::create("vertical", [](const KernelSpan &s) {
        for (int i = 0; i < s.count; ++i) {
            float a[4], b[4];
            s.samplers[0]->pixel(s.x + i, s.y, a);
            s.samplers[0]->pixel(s.x + i, s.y - 2, b);
            for (int c = 0; c < 4; ++c)
                s.out[4 * i + c] = (a[c] + b[c]) / 2;
        }
    });
    // The kernel reads row y - 2, so the region grows by two rows downwards and keeps its top:
    // output rows 4 to 7 need input rows 2 to 7. Without the extra rows, the lowest two rows of a
    // strip would lack their second sample.
    const Image averaged = vertical->applyWithExtent(in.extent(), {in}, [](int, const Rect &r) {
        return Rect(r.x, r.y - 2, r.width, r.height + 2);
    });
    const Rendered r = render(averaged, in.extent(), strips);
    // Row 2 is the lowest whose partner lies inside the image. With strips counted from row 0,
    // rows 4, 5 and 8 take their partner from the strip below, while 3 stays within its own.
    for (int y : {2, 3, 4, 5, 8, 29}) {
        const Pixel a = patternAt(11, y), b = patternAt(11, y - 2);
        expectPixel(r.at(11, y), {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2, 1});
    }
}

TEST(Kernel, RegisteredKernelsAreFoundByName)
{
    // Inverting a premultiplied colour subtracts it from its alpha, not from 1, so the result
    // stays within the alpha. For the opaque (0.25, 0.5, 1, 1) this gives (0.75, 0.5, 0, 1).
    const auto invert = ColorKernel::create("test-invert", [](const KernelSpan &s) {
        for (int i = 0; i < s.count; ++i) {
            const float *p = s.inputs[0] + 4 * i;
            const float a = p[3];
            s.out[4 * i] = a - p[0], s.out[4 * i + 1] = a - p[1], s.out[4 * i + 2] = a - p[2], s.out[4 * i + 3] = a;
        }
    });
    // Registration goes through a static call and nothing here takes the entry out again, so the
    // name should be one that no other kernel uses.
    KernelRegistry::registerKernel("test-invert", invert);
    const auto found = KernelRegistry::colorKernelWithName("test-invert");
    ASSERT_TRUE(found);
    const Image in = solid(Color(0.25, 0.5, 1, 1), Rect(0, 0, 2, 2));
    expectPixel(render(found->applyWithExtent(in.extent(), {in}), Rect(0, 0, 1, 1)).at(0, 0), {0.75, 0.5, 0, 1});
}

} // namespace
