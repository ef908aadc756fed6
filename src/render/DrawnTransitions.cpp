#include "render/DrawnTransitions.h"

#include "render/StarOutlines.h"

#include "platform/image/AffineTransform.h"
#include "platform/image/BitmapContext.h"
#include "platform/image/ColorKernel.h"
#include "platform/image/CoverageBlend.h"
#include "platform/image/DistortionWarp.h"
#include "platform/image/Filter.h"
#include "platform/image/KernelRegistry.h"
#include "platform/image/Vector.h"
#include "platform/image/ZoomBlur.h"

#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <mutex>
#include <numbers>
#include <utility>
#include <vector>

namespace drawntransitions {
namespace {

constexpr double kPi = std::numbers::pi;

// A missing image takes part as one with nothing in it, so every size read from it is 0.
Image orEmpty(const Image &image) { return image.isNull() ? Image::emptyImage() : image; }

// The output of a new filter `name`, reset to its defaults, with `values` set. The filter,
// and with it every image it was given, is dropped on return.
Image filtered(const char *name, std::initializer_list<std::pair<const char *, QVariant>> values)
{
    const std::unique_ptr<Filter> filter = Filter::filterWithName(QString::fromLatin1(name));
    if (!filter)
        return {};
    filter->setDefaults();
    for (const auto &[key, value] : values)
        filter->setValue(QString::fromLatin1(key), value);
    return filter->outputImage();
}

QVariant value(const Image &image) { return QVariant::fromValue(image); }
QVariant value(const Vector &vector) { return QVariant::fromValue(vector); }
QVariant value(const Color &colour) { return QVariant::fromValue(colour); }

// a over b, with the background's extent.
Image over(const Image &a, const Image &b)
{
    if (a.isNull() || b.isNull())
        return {};
    return a.imageByCompositingOverImage(b).imageByCroppingToRect(b.extent());
}

// The image's opacity multiplied by a, its colours as they are: every channel of a
// premultiplied pixel scaled by a, as a colour matrix with (0, 0, 0, a) for alpha gives it
// but without taking the colours out of their alpha and back.
Image fade(const Image &image, double a)
{
    static const auto kernel = ColorKernel::create(QStringLiteral("fade"), [](const KernelSpan &s) {
        const float k = float(s.number(1));
        const float *in = s.inputs[0];
        for (int i = 0; i < 4 * s.count; ++i)
            s.out[i] = in[i] * k;
    }, {KernelArgument::Type::Sampler, KernelArgument::Type::Number});
    if (image.isNull())
        return {};
    return kernel->applyWithExtent(image.extent(), {image, std::clamp(a, 0.0, 1.0)});
}

// The outgoing image at 1 − t and the incoming at t over the outgoing extent, the edge pixels
// repeated outwards, so that a neighbourhood filter after it reads no transparent border.
Image mix(double t, const Image &in, const Image &out)
{
    static const auto kernel = KernelRegistry::colorKernelWithName(QStringLiteral("mix"));
    return kernel->applyWithExtent(out.extent(), {out, in, 1 - t}).imageByClampingToExtent();
}

// The image under an affine transform, resampled bilinearly as the engine's transform is.
// The image is rendered once per frame and every tile samples it where it lies: tiles of a
// turned or shrunk picture each read the bounding box of their source, which overlap and
// together come to several frames' worth of the image. Whole-pixel moves stay moves; a
// singular transform leaves nothing.
Image transformed(const Image &image, const AffineTransform &t)
{
    if (t.isIdentity() || t.isIntegerTranslation() || image.extent().isEmpty() || image.extent().isInfinite())
        return image.imageByApplyingTransform(t);
    if (!t.isInvertible())
        return Image::emptyImage();
    const AffineTransform inverse = t.inverted();
    auto map = std::make_shared<DistortionMap>();
    map->affine = DistortionMap::Affine{inverse.a, inverse.b, inverse.c, inverse.d, inverse.tx, inverse.ty};
    map->sources = [inverse](const Bounds &centres) {
        Bounds b;
        for (double x : {centres.x0, centres.x1})
            for (double y : {centres.y0, centres.y1}) {
                const Point p = inverse.apply(Point{x, y});
                b.add(p.x, p.y);
            }
        return DistortionMap::Sources{DistortionMap::Reach::Region, b};
    };
    map->readsInputOnce = true;
    return imageByApplyingDistortion(image, t.apply(image.extent()), map);
}

// Scaled by f and turned by `degrees` counter-clockwise about m, not moved otherwise. A scale
// of 0 leaves nothing.
Image transformedAbout(const Image &image, Point m, double degrees, double f)
{
    const AffineTransform t = AffineTransform::identity()
                                  .translatedBy(m.x, m.y)
                                  .rotatedBy(StarOutlines::degree2radians(degrees))
                                  .scaledBy(f, f)
                                  .translatedBy(-m.x, -m.y);
    return transformed(image, t);
}

// The star drawn at full size for a frame of w × h, with its bounding box at the origin: as
// an image, and as its alpha, rows going up, for a reveal to read directly.
struct StarBitmap {
    Image image;
    int width = 0, height = 0;
    std::vector<uint8_t> alpha;
};

// Drawing it is the dear part of a star reveal (a bitmap of about 2000 × 2000 for a 1080p
// frame, fresh memory every time), and it depends on the frame's size alone, so the last one
// drawn is kept: it never changes, so it may be shared by any number of frames and threads.
std::shared_ptr<const StarBitmap> fullSizeStar(double w, double h)
{
    static std::mutex mutex;
    static Size lastSize{-1, -1};
    static std::shared_ptr<const StarBitmap> last;
    {
        const std::lock_guard lock(mutex);
        if (lastSize == Size{w, h})
            return last;
    }
    Path star = StarOutlines::starPathWithCenterX(w / 2, h / 2, std::min(w, h), 5, 0.5, AffineTransform::identity());
    // Into the positive quadrant, turned 30° clockwise about its middle, and back again.
    QRectF box = star.boundingBox();
    star = star.transformed(QTransform::fromTranslate(-box.x(), -box.y()));
    box = star.boundingBox();
    const QPointF middle = box.center();
    star = star.transformed(QTransform().translate(middle.x(), middle.y()).rotate(-30).translate(-middle.x(), -middle.y()));
    box = star.boundingBox();
    star = star.transformed(QTransform::fromTranslate(-box.x(), -box.y()));
    box = star.boundingBox();
    const double bw = std::ceil(box.width()), bh = std::ceil(box.height());
    auto bitmap = std::make_shared<StarBitmap>();
    if (bw > 0 && bh > 0) {
        // The box's origin is zero but for rounding.
        if (const auto context = BitmapContext::create(bw + std::ceil(std::abs(box.x())), bh + std::ceil(std::abs(box.y())))) {
            context->setFillColor(Color(0, 0, 0, 0));
            context->fillRect(QRectF(0, 0, bw, bh));
            context->setFillColor(Color(1, 1, 1, 1));
            context->addPath(star);
            context->fillPath();
            Image image = context->image();
            bitmap->image = image.imageByApplyingTransform(AffineTransform::makeTranslation(-image.extent().x, -image.extent().y));
            bitmap->width = context->width(), bitmap->height = context->height();
            bitmap->alpha.resize(size_t(bitmap->width) * size_t(bitmap->height));
            for (int y = 0; y < bitmap->height; ++y) {
                // Memory rows run top-down; premultiplied BGRA, alpha last.
                const uchar *line = context->data() + size_t(bitmap->height - 1 - y) * size_t(context->bytesPerRow());
                uint8_t *row = bitmap->alpha.data() + size_t(y) * size_t(bitmap->width);
                for (int x = 0; x < bitmap->width; ++x)
                    row[x] = line[4 * x + 3];
            }
        }
    }
    const std::lock_guard lock(mutex);
    lastSize = Size{w, h};
    last = bitmap;
    return bitmap;
}

// Where the star is placed for a frame of extent E at scale f: scaled by f about its middle,
// then moved so that its middle lies on E's.
AffineTransform starPlacement(const Rect &E, const Rect &s, double f)
{
    return AffineTransform::makeTranslation(E.midX() - s.midX(), E.midY() - s.midY())
        .translatedBy(s.midX(), s.midY())
        .scaledBy(f, f)
        .translatedBy(-s.midX(), -s.midY());
}

// The star's alpha under a placement, read from its bitmap for a row of pixels as the
// engine's resampling of the mask image reads it (bilinear, transparent off the bitmap, the
// same operations in the same order), without a picture of the mask: most of a row lies
// wholly inside or outside the star, where the reveal then shows one image alone.
struct StarCoverage {
    std::shared_ptr<const StarBitmap> star;
    AffineTransform inverse; // axis-aligned: a scaling and a move

    float at(int ix, int iy) const
    {
        static const std::array<float, 256> unit = [] {
            std::array<float, 256> t{};
            for (int i = 0; i < 256; ++i)
                t[size_t(i)] = float(i) / 255.0f;
            return t;
        }();
        if (ix < 0 || iy < 0 || ix >= star->width || iy >= star->height)
            return 0;
        return unit[star->alpha[size_t(iy) * size_t(star->width) + size_t(ix)]];
    }

    void row(int x, int y, int count, float *w) const
    {
        const int sw = star->width, sh = star->height;
        const double fy = inverse.d * (y + 0.5) + inverse.ty - 0.5;
        if (!(fy > -1 && fy < sh)) {
            std::fill(w, w + count, 0.0f);
            return;
        }
        const double fly = std::floor(fy);
        const int iy = int(fly);
        const float ty = float(fy - fly);
        for (int i = 0; i < count; ++i) {
            const double fx = inverse.a * (x + i + 0.5) + inverse.tx - 0.5;
            if (!(fx > -1 && fx < sw)) {
                w[i] = 0;
                continue;
            }
            const double flx = std::floor(fx);
            const int ix = int(flx);
            const float tx = float(fx - flx);
            const float p00 = at(ix, iy);
            if (tx == 0 && ty == 0) {
                w[i] = p00;
                continue;
            }
            const float p10 = at(ix + 1, iy), p01 = at(ix, iy + 1), p11 = at(ix + 1, iy + 1);
            const float bottom = p00 + (p10 - p00) * tx;
            const float top = p01 + (p11 - p01) * tx;
            w[i] = bottom + (top - bottom) * ty;
        }
    }
};

Point midpoint(const Rect &e) { return {e.midX(), e.midY()}; }
// Half the extent's size, measured from the origin of the image space, not from the extent's.
Vector halfSize(const Rect &e) { return Vector{e.width / 2, e.height / 2}; }

// Rises from 0 to 0.5 at the middle of the transition and falls back to 0.
double peak(double t) { return t <= 0.5 ? t : 1 - t; }

// `inside` where the mask is opaque, `outside` where it is clear.
Image maskBlend(const Image &inside, const Image &outside, const Image &mask)
{
    return filtered("CIBlendWithAlphaMask", {{kCIInputImageKey, value(inside)},
                                             {kCIInputBackgroundImageKey, value(outside)},
                                             {kCIInputMaskImageKey, value(mask)}});
}

// Opaque out to 0.9 R about E's half-size point, clear from R on.
Image circleMask(const Rect &e, double radius)
{
    return filtered("CIRadialGradient", {{"inputCenter", value(halfSize(e))},
                                         {"inputRadius0", double(0.9f) * radius},
                                         {"inputRadius1", radius},
                                         {"inputColor0", value(Color(1, 1, 1, 1))},
                                         {"inputColor1", value(Color(0, 0, 0, 0))}});
}

Image dissolveThrough(double t, const Image &inImage, const Image &outImage, const Color &colour)
{
    const Image in = orEmpty(inImage), out = orEmpty(outImage);
    const Image plain = Image::imageWithColor(colour);
    if (t <= 0.5)
        return over(fade(out, 1 - 2 * t), plain.imageByCroppingToRect(out.extent()));
    return over(fade(in, 2 * t - 1), plain.imageByCroppingToRect(in.extent()));
}

// `inside` within the star placed at scale f over the outgoing extent, `outside` beyond it;
// with no star (an empty extent), the outgoing image.
Image starReveal(double f, const Image &inside, const Image &outside, const Image &outImage)
{
    const Rect E = outImage.extent();
    const std::shared_ptr<const StarBitmap> star = fullSizeStar(E.width, E.height);
    if (star->image.isNull())
        return outImage;
    const AffineTransform placed = starPlacement(E, star->image.extent(), f);
    auto coverage = std::make_shared<Coverage>();
    if (placed.isInvertible()) {
        coverage->row = [c = StarCoverage{star, placed.inverted()}](int x, int y, int count, float *w) { c.row(x, y, count, w); };
    } else { // shrunk to nothing
        coverage->row = [](int, int, int count, float *w) { std::fill(w, w + count, 0.0f); };
    }
    return imageByBlendingWithCoverage(inside, outside, inside.extent().united(outside.extent()), coverage);
}

// A neighbourhood filter over the mix, cropped to E; left out while its strength is 0.
Image mixThrough(double t, const Image &inImage, const Image &outImage, double strength,
                 Image (*filter)(const Image &mixed, const Rect &e, double strength))
{
    const Image in = orEmpty(inImage), out = orEmpty(outImage);
    const Rect e = out.extent();
    const Image mixed = mix(t, in, out);
    return (strength != 0 ? filter(mixed, e, strength) : mixed).imageByCroppingToRect(e);
}

} // namespace
} // namespace drawntransitions

DrawnTransitions::Operation DrawnTransitions::operationForKind(unsigned kind)
{
    switch (kind) {
    case 1: return dissolveBlackWithTime;
    case 2: return dissolveWhiteWithTime;
    case 3: return zoomInWithTime;
    case 4: return zoomOutWithTime;
    case 5: return moveRightWithTime;
    case 6: return moveLeftWithTime;
    case 19: return rotateInWithTime;
    case 20: return rotateOutWithTime;
    case 21: return crossBlurWithTime;
    case 22: return zoomBlurWithTime;
    case 23: return circleInWithTime;
    case 24: return circleOutWithTime;
    case 25: return starInWithTime;
    case 26: return starOutWithTime;
    case 39: return crossPixellateWithTime;
    case 40: return crossTwirlDistortionWithTime;
    default: return nullptr;
    }
}

Image DrawnTransitions::dissolveBlackWithTime(double t, const Image &inImage, const Image &outImage)
{
    return drawntransitions::dissolveThrough(t, inImage, outImage, Color(0, 0, 0, 1));
}

Image DrawnTransitions::dissolveWhiteWithTime(double t, const Image &inImage, const Image &outImage)
{
    return drawntransitions::dissolveThrough(t, inImage, outImage, Color(1, 1, 1, 1));
}

Image DrawnTransitions::zoomInWithTime(double t, const Image &inImage, const Image &outImage)
{
    using namespace drawntransitions;
    const Image out = orEmpty(outImage);
    return over(transformedAbout(orEmpty(inImage), midpoint(out.extent()), 0, t), out);
}

Image DrawnTransitions::zoomOutWithTime(double t, const Image &inImage, const Image &outImage)
{
    using namespace drawntransitions;
    const Image out = orEmpty(outImage);
    return over(transformedAbout(out, midpoint(out.extent()), 0, 1 - t), orEmpty(inImage));
}

Image DrawnTransitions::moveRightWithTime(double t, const Image &inImage, const Image &outImage)
{
    using namespace drawntransitions;
    const Image in = orEmpty(inImage);
    const double w = in.extent().width;
    return over(in.imageByApplyingTransform(AffineTransform::makeTranslation(std::min(w * t - w, 0.0), 0)), orEmpty(outImage));
}

Image DrawnTransitions::moveLeftWithTime(double t, const Image &inImage, const Image &outImage)
{
    using namespace drawntransitions;
    const Image in = orEmpty(inImage);
    const double w = in.extent().width;
    return over(in.imageByApplyingTransform(AffineTransform::makeTranslation(std::max(w - w * t, 0.0), 0)), orEmpty(outImage));
}

Image DrawnTransitions::rotateInWithTime(double t, const Image &inImage, const Image &outImage)
{
    using namespace drawntransitions;
    const Image out = orEmpty(outImage);
    return over(transformedAbout(orEmpty(inImage), midpoint(out.extent()), (1 - t) * 60, t), out);
}

Image DrawnTransitions::rotateOutWithTime(double t, const Image &inImage, const Image &outImage)
{
    using namespace drawntransitions;
    const Image out = orEmpty(outImage);
    return over(transformedAbout(out, midpoint(out.extent()), 60 * t, 1 - t), orEmpty(inImage));
}

Image DrawnTransitions::crossBlurWithTime(double t, const Image &inImage, const Image &outImage)
{
    using namespace drawntransitions;
    return mixThrough(t, inImage, outImage, 20 * peak(t), [](const Image &mixed, const Rect &, double radius) {
        return filtered("CIGaussianBlur", {{kCIInputImageKey, value(mixed)}, {"inputRadius", radius}});
    });
}

Image DrawnTransitions::zoomBlurWithTime(double t, const Image &inImage, const Image &outImage)
{
    using namespace drawntransitions;
    const Image out = orEmpty(outImage);
    const Rect e = out.extent();
    // Faded in the blur's last step.
    return over(zoomBlurred(out, Vector{e.width * (1 - t), e.height / 2}, 20 * t, 1 - t), orEmpty(inImage));
}

Image DrawnTransitions::circleInWithTime(double t, const Image &inImage, const Image &outImage)
{
    using namespace drawntransitions;
    const Image out = orEmpty(outImage);
    const Rect e = out.extent();
    return maskBlend(orEmpty(inImage), out, circleMask(e, t * std::min(e.width, e.height)));
}

Image DrawnTransitions::circleOutWithTime(double t, const Image &inImage, const Image &outImage)
{
    using namespace drawntransitions;
    const Image out = orEmpty(outImage);
    const Rect e = out.extent();
    return maskBlend(out, orEmpty(inImage), circleMask(e, (1 - t) * std::min(e.width, e.height)));
}

Image DrawnTransitions::starInWithTime(double t, const Image &inImage, const Image &outImage)
{
    using namespace drawntransitions;
    const Image out = orEmpty(outImage);
    return starReveal(t, orEmpty(inImage), out, out);
}

Image DrawnTransitions::starOutWithTime(double t, const Image &inImage, const Image &outImage)
{
    using namespace drawntransitions;
    const Image out = orEmpty(outImage);
    return starReveal(1 - t, out, orEmpty(inImage), out);
}

Image DrawnTransitions::crossPixellateWithTime(double t, const Image &inImage, const Image &outImage)
{
    using namespace drawntransitions;
    return mixThrough(t, inImage, outImage, 200 * peak(t), [](const Image &mixed, const Rect &e, double scale) {
        return filtered("CIPixellate", {{kCIInputImageKey, value(mixed)}, {"inputScale", scale}, {"inputCenter", value(halfSize(e))}});
    });
}

Image DrawnTransitions::crossTwirlDistortionWithTime(double t, const Image &inImage, const Image &outImage)
{
    using namespace drawntransitions;
    const Image in = orEmpty(inImage), out = orEmpty(outImage);
    const Rect e = out.extent();
    const double angle = 4 * kPi * peak(t);
    if (angle == 0)
        return mix(t, in, out).imageByCroppingToRect(e);
    // The twirl reads the two frames at each of its positions, rather than a rendered mix of
    // them: the same pixels, for half the memory read and no mix rendered.
    const Image mixed = imageByMixingForWarp(out, in, 1 - t, e).imageByClampingToExtent();
    return filtered("CITwirlDistortion", {{kCIInputImageKey, value(mixed)},
                                          {"inputAngle", angle},
                                          {"inputRadius", std::min(e.width, e.height)},
                                          {"inputCenter", value(halfSize(e))}})
        .imageByCroppingToRect(e);
}

Image DrawnTransitions::starMaskForExtent(const Rect &E, double f)
{
    using namespace drawntransitions;
    const Image mask = fullSizeStar(E.width, E.height)->image;
    if (mask.isNull())
        return {};
    // Scaled by f about its middle, then moved so that its middle lies on E's: one resampling.
    return transformed(mask, starPlacement(E, mask.extent(), f));
}
