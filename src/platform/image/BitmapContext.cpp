/*
 * Draws paths, images, text and shadows with QPainter into a pixel buffer, in a user space whose y
 * runs upwards. User coordinates pass through the state's transform and then a flip into device
 * rows; the current path is stored after the first step, the clip after both. Fills, strokes,
 * images and text end in paint(), which draws on the current target or, with a shadow, on a
 * separate surface that composite() puts in place. A transparency layer becomes the target until
 * it ends and then goes through composite() as well. The bitmap and each layer record the area
 * drawn, which clearing, layer ends and drawnImage() rely on.
 */
#include "platform/image/BitmapContext.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>

#include <opencv2/imgproc.hpp>

#include "platform/image/ColorConverter.h"

// Qt's emit macro collides with a TBB member name.
#pragma push_macro("emit")
#undef emit
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#pragma pop_macro("emit")

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr int kDotsPerMeter72 = 2835; // one point per pixel, as AttributedString measures

// The bitmaps are sized for video frames; anything beyond this is a caller's mistake.
constexpr qint64 kMaxPixels = qint64(1) << 28;

// Non-finite components become 0 here, because std::clamp would let a NaN through.
QColor clampedColor(double r, double g, double b, double a)
{
    auto c = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    return QColor::fromRgbF(float(c(r)), float(c(g)), float(c(b)), float(c(a)));
}

bool isFiniteValue(double v) { return std::isfinite(v); }

bool shadowActive(const QColor &color) { return color.alpha() > 0; }

bool finiteRect(const QRectF &r)
{
    return isFiniteValue(r.x()) && isFiniteValue(r.y()) && isFiniteValue(r.width()) && isFiniteValue(r.height());
}

// Projective transforms are refused along with non-finite ones, so the CTM stays affine.
bool finiteTransform(const QTransform &t)
{
    return isFiniteValue(t.m11()) && isFiniteValue(t.m12()) && isFiniteValue(t.m21()) && isFiniteValue(t.m22()) &&
           isFiniteValue(t.dx()) && isFiniteValue(t.dy()) && t.type() <= QTransform::TxShear;
}

Qt::PenCapStyle qtCap(BitmapContext::LineCap cap)
{
    switch (cap) {
    case BitmapContext::LineCap::Round: return Qt::RoundCap;
    case BitmapContext::LineCap::Square: return Qt::SquareCap;
    case BitmapContext::LineCap::Butt: break;
    }
    return Qt::FlatCap;
}

Qt::PenJoinStyle qtJoin(BitmapContext::LineJoin join)
{
    switch (join) {
    case BitmapContext::LineJoin::Round: return Qt::RoundJoin;
    case BitmapContext::LineJoin::Bevel: return Qt::BevelJoin;
    case BitmapContext::LineJoin::Miter: break;
    }
    // In this join style a corner beyond the miter limit turns into a bevel.
    return Qt::SvgMiterJoin;
}

} // namespace

std::shared_ptr<BitmapContext> BitmapContext::create(double width, double height, Format format)
{
    return create(width, height, format, ColorSpace::named(ColorSpace::Name::GenericRGB));
}

std::shared_ptr<BitmapContext> BitmapContext::create(double width, double height, Format format, ColorSpaceRef space)
{
    // The range is checked before the casts, since converting a double that does not fit an int is
    // undefined.
    if (!isFiniteValue(width) || !isFiniteValue(height) || width < 1 || height < 1 || width > 1e6 || height > 1e6)
        return nullptr;
    // Fractions are dropped: a width of 100.7 gives 100 pixels.
    const int w = int(width);
    const int h = int(height);
    // The product is taken in 64 bits, as two sides of up to a million overflow an int. 16384 by
    // 16384 is exactly the limit and still passes.
    if (qint64(w) * h > kMaxPixels)
        return nullptr;
    std::shared_ptr<BitmapContext> context(new BitmapContext(w, h, format));
    context->colorSpace_ = std::move(space);
    return context;
}

// bytesPerRow_ is used to size pixels_, so it has to be declared ahead of it in the class; members
// are initialised in the order of declaration. The buffer starts as zeros, which is transparent in
// BGRA8 and black in gray.
BitmapContext::BitmapContext(int width, int height, Format format)
    : width_(width), height_(height), format_(format),
      bytesPerRow_(format == Format::BGRA8 ? 4 * width : width),
      pixels_(size_t(bytesPerRow_) * size_t(height), 0)
{
    // image_ is a view of pixels_, not a copy: painting on it writes into the buffer. The buffer
    // must therefore not be resized or moved while image_ is in use.
    image_ = QImage(pixels_.data(), width_, height_, bytesPerRow_,
                    format_ == Format::BGRA8 ? QImage::Format_ARGB32_Premultiplied
                                             : QImage::Format_Grayscale8);
    image_.setDotsPerMeterX(kDotsPerMeter72);
    image_.setDotsPerMeterY(kDotsPerMeter72);
}

BitmapContext::~BitmapContext() = default;

QImage BitmapContext::makeImage() const
{
    // A deep copy is needed. A QImage that merely shared the data would make the next painter
    // detach image_, and from then on drawing would no longer reach pixels_.
    return image_.copy();
}

Image BitmapContext::image() const
{
    // imageWithQImage copies the pixels itself; no intermediate QImage copy is needed.
    return Image::imageWithQImage(image_, colorSpace_);
}

Image BitmapContext::drawnImage() const
{
    // Device rectangle of what has been drawn, cut to the bitmap; an area equal to the whole
    // bitmap takes the plain path through image().
    const QRect area = drawn_.intersected(QRect(0, 0, width_, height_));
    if (area.isEmpty())
        return Image::emptyImage();
    if (area == QRect(0, 0, width_, height_))
        return image();
    // A view of the drawn rows (imageWithQImage copies them), placed where they lie in the
    // bitmap: device rows run downwards, the image's y upwards.
    const int bytesPerPixel = format_ == Format::BGRA8 ? 4 : 1;
    // The view begins at the area's first pixel and keeps the stride of the whole bitmap. In a
    // BGRA8 bitmap 100 wide, an area at (10, 5) starts at byte 5 * 400 + 40 = 2040.
    const QImage rows(image_.constBits() + qsizetype(area.y()) * bytesPerRow_ + qsizetype(area.x()) * bytesPerPixel,
                      area.width(), area.height(), bytesPerRow_, image_.format());
    // The vertical offset is the number of rows below the area: in a bitmap 100 high, an area at
    // row 20 that is 30 high is placed at y = 50.
    return Image::imageWithQImage(rows, colorSpace_)
        .imageByApplyingTransform(AffineTransform::makeTranslation(area.x(), height_ - area.y() - area.height()));
}

uchar *BitmapContext::data()
{
    // The caller may write anywhere through the pointer, so the whole bitmap counts as drawn.
    // clearRect() can reset that record, so fetch the pointer again before writing after a clear.
    drawn_ = QRect(0, 0, width_, height_);
    return pixels_.data();
}

// ---- state -------------------------------------------------------------------------

void BitmapContext::saveGState() { stack_.push_back(state_); }

void BitmapContext::restoreGState()
{
    // A restore never reaches below the states saved when the innermost layer began: the
    // layer's end restores those.
    const size_t floor = layers_.empty() ? 0 : layers_.back().stackDepth;
    // beginTransparencyLayer() saves a state first and that one is counted: with one earlier save
    // the floor is 2, and a restore inside the layer works only from three states up. Without a
    // layer, a restore with nothing saved does nothing.
    if (stack_.size() <= floor)
        return;
    state_ = std::move(stack_.back());
    stack_.pop_back();
}

// The new operation is multiplied on the left and so acts on points first: after scaleCTM(2, 2) a
// translation by 10 moves drawing by 20 pixels. The other CTM methods compose in the same order,
// and non-finite arguments leave the transform as it was.
void BitmapContext::translateCTM(double tx, double ty)
{
    if (isFiniteValue(tx) && isFiniteValue(ty))
        state_.ctm = QTransform::fromTranslate(tx, ty) * state_.ctm;
}

void BitmapContext::scaleCTM(double sx, double sy)
{
    if (isFiniteValue(sx) && isFiniteValue(sy))
        state_.ctm = QTransform::fromScale(sx, sy) * state_.ctm;
}

void BitmapContext::rotateCTM(double radians)
{
    if (!isFiniteValue(radians))
        return;
    const double c = std::cos(radians), s = std::sin(radians);
    state_.ctm = QTransform(c, s, -s, c, 0, 0) * state_.ctm;
}

void BitmapContext::concatCTM(const QTransform &transform)
{
    if (finiteTransform(transform))
        state_.ctm = transform * state_.ctm;
}

QTransform BitmapContext::getCTM() const { return state_.ctm; }

QRectF BitmapContext::convertRectToDeviceSpace(const QRectF &rect) const
{
    // This goes through the CTM without the flip into rows, so y still runs upwards in the result.
    // Under a rotation it is the bounding box of the turned rectangle.
    return state_.ctm.mapRect(rect.normalized());
}

QTransform BitmapContext::deviceTransform() const
{
    // The flip comes last, as y' = height - y: in a bitmap 100 high, y = 0 maps to 100, the bottom
    // edge, and y = 100 to the top row.
    return state_.ctm * QTransform(1, 0, 0, -1, 0, height_);
}

void BitmapContext::setFillColor(const QColor &color) { state_.fill = color.isValid() ? color : QColor(Qt::black); }
void BitmapContext::setRGBFillColor(double r, double g, double b, double a) { state_.fill = clampedColor(r, g, b, a); }
void BitmapContext::setGrayFillColor(double gray, double a) { state_.fill = clampedColor(gray, gray, gray, a); }
void BitmapContext::setStrokeColor(const QColor &color) { state_.stroke = color.isValid() ? color : QColor(Qt::black); }
void BitmapContext::setRGBStrokeColor(double r, double g, double b, double a) { state_.stroke = clampedColor(r, g, b, a); }
void BitmapContext::setGrayStrokeColor(double gray, double a) { state_.stroke = clampedColor(gray, gray, gray, a); }

void BitmapContext::setFillColor(const Color &color) { state_.fill = clampedColor(color.r, color.g, color.b, color.a); }
void BitmapContext::setStrokeColor(const Color &color) { state_.stroke = clampedColor(color.r, color.g, color.b, color.a); }

void BitmapContext::setShadowWithColor(const QSizeF &offset, double blur, const Color &color)
{
    setShadowWithColor(offset, blur, clampedColor(color.r, color.g, color.b, color.a));
}

void BitmapContext::concatCTM(const AffineTransform &t)
{
    // Both types multiply row vectors, so the six values carry over in the same order.
    concatCTM(QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty));
}

void BitmapContext::setLineWidth(double width)
{
    // A width of 0 is accepted and strokes as the thinnest line; negative and non-finite widths
    // keep the previous one.
    if (isFiniteValue(width) && width >= 0)
        state_.lineWidth = width;
}

void BitmapContext::setLineCap(LineCap cap) { state_.cap = cap; }
void BitmapContext::setLineJoin(LineJoin join) { state_.join = join; }

void BitmapContext::setMiterLimit(double limit)
{
    if (isFiniteValue(limit) && limit > 0)
        state_.miterLimit = limit;
}

void BitmapContext::setAlpha(double alpha)
{
    // NaN has to be filtered before the clamp, which would pass it on to the painter.
    if (isFiniteValue(alpha))
        state_.alpha = std::clamp(alpha, 0.0, 1.0);
}

void BitmapContext::setShouldAntialias(bool antialias) { state_.antialias = antialias; }
void BitmapContext::setInterpolationQuality(InterpolationQuality quality) { state_.interpolation = quality; }

void BitmapContext::setShadow(const QSizeF &offset, double blur)
{
    setShadowWithColor(offset, blur, QColor::fromRgbF(0, 0, 0, 1.0f / 3));
}

void BitmapContext::setShadowWithColor(const QSizeF &offset, double blur, const QColor &color)
{
    // One non-finite number switches the shadow off as a whole through the transparent colour.
    // Offset and blur are read only while the colour has some alpha. Both are used as device
    // pixels, so the CTM does not scale them.
    const bool ok = isFiniteValue(offset.width()) && isFiniteValue(offset.height()) && isFiniteValue(blur);
    state_.shadowOffset = ok ? offset : QSizeF();
    state_.shadowBlur = ok ? std::max(0.0, blur) : 0;
    state_.shadowColor = ok && color.isValid() ? color : QColor(Qt::transparent);
}

// ---- clipping ----------------------------------------------------------------------

void BitmapContext::intersectClip(const QPainterPath &devicePath)
{
    // An unset clip means no restriction, while a set but empty path means that nothing is
    // visible. Clips can only shrink; a larger one comes back through restoreGState() alone.
    QPainterPath p = devicePath;
    if (state_.clip)
        p = state_.clip->intersected(p);
    state_.clip = p;
}

void BitmapContext::clipToRect(const QRectF &rect)
{
    // A rectangle that cannot be placed hides all further drawing, rather than leaving the clip as
    // it was.
    if (!finiteRect(rect)) {
        intersectClip(QPainterPath());
        return;
    }
    QPainterPath p;
    p.addRect(rect.normalized());
    intersectClip(deviceTransform().map(p));
}

void BitmapContext::clipToRects(const QList<QRectF> &rects)
{
    // The rectangles form a union. With the winding rule and normalized rectangles an overlap
    // stays inside, where the even-odd rule would cut it out. If none of them is finite, the clip
    // becomes empty.
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    for (const QRectF &r : rects)
        if (finiteRect(r))
            p.addRect(r.normalized());
    intersectClip(deviceTransform().map(p).simplified());
}

void BitmapContext::clipToPath(const Path &path, bool evenOdd)
{
    QPainterPath p = path.painterPath();
    p.setFillRule(evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    // Intersection works on the filled area: simplify first so the winding rule is honoured.
    intersectClip(deviceTransform().map(p).simplified());
}

void BitmapContext::clip()
{
    // The current path already went through the CTM as its points were added, so only the flip is
    // applied here; deviceTransform() would apply the CTM twice. The path is used up by clipping.
    QPainterPath p = path_;
    path_ = QPainterPath();
    p.setFillRule(Qt::WindingFill);
    intersectClip(QTransform(1, 0, 0, -1, 0, height_).map(p).simplified());
}

void BitmapContext::eoClip()
{
    // Works as clip() does, but an area enclosed twice is left out.
    QPainterPath p = path_;
    path_ = QPainterPath();
    p.setFillRule(Qt::OddEvenFill);
    intersectClip(QTransform(1, 0, 0, -1, 0, height_).map(p).simplified());
}

QRectF BitmapContext::getClipBoundingBox() const
{
    // The clip is in device space, so its bounds are cut to the bitmap there and then mapped back
    // with the inverse. Under a rotation the result is larger than the clip itself; with a
    // transform that has no inverse it is empty.
    QRectF device(0, 0, width_, height_);
    if (state_.clip)
        device = device.intersected(state_.clip->boundingRect());
    bool invertible = false;
    const QTransform inverse = deviceTransform().inverted(&invertible);
    return invertible ? inverse.mapRect(device) : QRectF();
}

// ---- current path ------------------------------------------------------------------

void BitmapContext::beginPath() { path_ = QPainterPath(); }

void BitmapContext::moveToPoint(double x, double y)
{
    // Points are stored after the CTM, so changing the transform later does not move the part of
    // the path already built.
    if (isFiniteValue(x) && isFiniteValue(y))
        path_.moveTo(state_.ctm.map(QPointF(x, y)));
}

void BitmapContext::addLineToPoint(double x, double y)
{
    if (!isFiniteValue(x) || !isFiniteValue(y))
        return;
    // A line with no current point has nowhere to start from and only sets the current point.
    if (path_.elementCount() == 0)
        moveToPoint(x, y);
    else
        path_.lineTo(state_.ctm.map(QPointF(x, y)));
}

void BitmapContext::addCurveToPoint(double c1x, double c1y, double c2x, double c2y, double x, double y)
{
    if (!isFiniteValue(c1x) || !isFiniteValue(c1y) || !isFiniteValue(c2x) || !isFiniteValue(c2y) || !isFiniteValue(x) || !isFiniteValue(y))
        return;
    // On an empty path the curve starts at its first control point; otherwise Qt would start it at
    // the origin.
    if (path_.elementCount() == 0)
        moveToPoint(c1x, c1y);
    path_.cubicTo(state_.ctm.map(QPointF(c1x, c1y)), state_.ctm.map(QPointF(c2x, c2y)),
                  state_.ctm.map(QPointF(x, y)));
}

void BitmapContext::addQuadCurveToPoint(double cx, double cy, double x, double y)
{
    if (!isFiniteValue(cx) || !isFiniteValue(cy) || !isFiniteValue(x) || !isFiniteValue(y))
        return;
    if (path_.elementCount() == 0)
        moveToPoint(cx, cy);
    path_.quadTo(state_.ctm.map(QPointF(cx, cy)), state_.ctm.map(QPointF(x, y)));
}

void BitmapContext::closePath() { path_.closeSubpath(); }

void BitmapContext::addRect(const QRectF &rect)
{
    // Shapes are built in user space and mapped as a whole by addPath(), so a rectangle under a
    // rotated CTM becomes a rotated outline.
    Path p;
    p.addRect(rect);
    addPath(p);
}

void BitmapContext::addEllipseInRect(const QRectF &rect)
{
    Path p;
    p.addEllipseInRect(rect);
    addPath(p);
}

void BitmapContext::addArc(double x, double y, double radius, double startAngle, double endAngle, bool clockwise)
{
    Path p;
    p.addArc(x, y, radius, startAngle, endAngle, clockwise);
    QPainterPath mapped = state_.ctm.map(p.painterPath());
    // An arc continues the existing path with a straight line to its first point; on an empty path
    // there is nothing to connect.
    if (path_.elementCount() == 0)
        path_.addPath(mapped);
    else
        path_.connectPath(mapped);
}

void BitmapContext::addPath(const Path &path)
{
    // One non-finite coordinate in the bounds keeps the whole path out.
    if (finiteRect(path.boundingBox()))
        path_.addPath(state_.ctm.map(path.painterPath()));
}

bool BitmapContext::isPathEmpty() const { return path_.elementCount() == 0; }

QPainterPath BitmapContext::takeCurrentPathInUserSpace(bool *ok)
{
    // The stored points are taken back through the inverse of the present CTM, because the painter
    // applies that CTM again. A point added at x = 10 under scale 2 is stored as 20; drawn under
    // scale 4 it is returned as 5 and lands on 20 again. This keeps the outline in place while the
    // pen follows the transform in force at drawing time. The path is emptied even when *ok is
    // false.
    QPainterPath base = path_;
    path_ = QPainterPath();
    bool invertible = false;
    const QTransform inverse = state_.ctm.inverted(&invertible);
    // A degenerate transform (a zero scale) leaves nothing visible to paint.
    *ok = invertible && base.elementCount() > 0;
    return *ok ? inverse.map(base) : QPainterPath();
}

// ---- painting ----------------------------------------------------------------------

QImage &BitmapContext::target()
{
    // The innermost layer receives the drawing. The reference holds only until a layer is pushed
    // or popped.
    return layers_.empty() ? image_ : layers_.back().surface;
}

QImage BitmapContext::blankSurface(const QSize &size) const
{
    // A new QImage has undefined pixels, so it must be filled. The resolution matches the
    // bitmap's, otherwise text in a layer or under a shadow would come out at another size.
    QImage surface(size, QImage::Format_ARGB32_Premultiplied);
    surface.fill(Qt::transparent);
    surface.setDotsPerMeterX(kDotsPerMeter72);
    surface.setDotsPerMeterY(kDotsPerMeter72);
    return surface;
}

void BitmapContext::setupPainter(QPainter &painter, bool clipped) const
{
    painter.setRenderHint(QPainter::Antialiasing, state_.antialias);
    painter.setRenderHint(QPainter::TextAntialiasing, state_.antialias);
    painter.setRenderHint(QPainter::SmoothPixmapTransform,
                          state_.interpolation != InterpolationQuality::None);
    if (clipped && state_.clip) {
        // The clip is in device coordinates, but QPainter reads a clip path through its current
        // transform, so the path is set under the identity. Setting the drawing transform
        // afterwards does not move the clip.
        painter.setTransform(QTransform());
        painter.setClipPath(*state_.clip);
    }
    painter.setTransform(deviceTransform());
}

void BitmapContext::markDirty(const QRectF &deviceBounds)
{
    // Bounds are rounded outwards to whole pixels, and one rectangle is kept, so two distant
    // drawings also count the space between them. Callers must pass bounds that cover all they
    // touch: pixels outside would be missed by clearRect(), by drawnImage() and when a layer ends.
    const QRect area = deviceBounds.toAlignedRect().intersected(QRect(0, 0, width_, height_));
    QRect &dirty = layers_.empty() ? drawn_ : layers_.back().dirty;
    dirty = dirty.united(area);
}

// Runs `draw` with a painter that maps user space to the surface in use. If `draw` sets a
// transform, it has to build on painter.transform() rather than deviceTransform(), because the
// surface for a shadow is shifted.
template <typename Draw> void BitmapContext::paint(const QRectF &deviceBounds, Draw &&draw)
{
    if (state_.clip && state_.clip->isEmpty())
        return;
    if (!shadowActive(state_.shadowColor)) {
        markDirty(deviceBounds);
        // Without a shadow the clip and the alpha can act directly on the target, and no extra
        // surface is needed.
        QPainter painter(&target());
        setupPainter(painter, true);
        painter.setOpacity(state_.alpha);
        draw(painter);
        return;
    }
    // The shadow is cast by what this one drawing covers: draw it alone, then composite it
    // with its shadow under the clip and global alpha. Only the part whose shadow can reach
    // the bitmap matters.
    const double reach = std::abs(state_.shadowOffset.width()) + std::abs(state_.shadowOffset.height()) +
                         1.5 * state_.shadowBlur + 2;
    // An offset of (3, -4) with blur 10 gives a reach of 3 + 4 + 15 + 2 = 24. A shape up to that
    // far outside the bitmap is still drawn, since its shadow may fall inside.
    const QRect frame(0, 0, width_, height_);
    const QRect area = deviceBounds.toAlignedRect().intersected(
        frame.adjusted(-int(std::ceil(reach)), -int(std::ceil(reach)), int(std::ceil(reach)), int(std::ceil(reach))));
    if (area.isEmpty())
        return;
    QImage surface = blankSurface(area.size());
    {
        // The inner block ends the painter before composite() reads the surface. The clip is left
        // out here, as a clipped shape would cast a clipped shadow; composite() applies it.
        QPainter painter(&surface);
        setupPainter(painter, false);
        // The shift comes after the device transform, so the device pixel at the area's corner
        // lands on (0, 0) of the surface.
        painter.setTransform(deviceTransform() * QTransform::fromTranslate(-area.x(), -area.y()));
        draw(painter);
    }
    composite(surface, area.topLeft());
}

void BitmapContext::composite(const QImage &source, const QPoint &at)
{
    // `at` is the device pixel of the source's top-left corner. The source is expected to be
    // 32-bit premultiplied, as its rows are read as QRgb below.
    if (source.isNull() || (state_.clip && state_.clip->isEmpty()))
        return;
    QImage shadow;
    QPointF shadowAt;
    if (shadowActive(state_.shadowColor)) {
        // The blur value is taken as twice the Gaussian's standard deviation; the shadow
        // spreads three deviations beyond the shape.
        const double sigma = state_.shadowBlur / 2;
        // Blur 10 means a deviation of 5 and a border of 15 pixels on each side, which gives the
        // blurred edge room to fade out.
        const int pad = sigma > 0 ? int(std::ceil(3 * sigma)) : 0;
        cv::Mat alpha(source.height() + 2 * pad, source.width() + 2 * pad, CV_8UC1, cv::Scalar(0));
        for (int y = 0; y < source.height(); ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(source.constScanLine(y));
            uchar *out = alpha.ptr<uchar>(y + pad) + pad;
            for (int x = 0; x < source.width(); ++x)
                out[x] = uchar(qAlpha(row[x]));
        }
        // With no blur the mask stays as it is and the shadow has hard edges. The zero size lets
        // OpenCV choose the kernel from sigma, and the constant border counts everything outside
        // as uncovered.
        if (sigma > 0)
            cv::GaussianBlur(alpha, alpha, cv::Size(0, 0), sigma, sigma, cv::BORDER_CONSTANT);
        const QColor c = state_.shadowColor;
        const float ca = float(c.alphaF());
        // The colour is multiplied by its alpha once here and by the coverage per pixel, which
        // gives the premultiplied values the surface needs. Full red at alpha 0.5 with coverage
        // 200 yields red 100 and alpha 100.
        const float cr = float(c.redF()) * ca, cg = float(c.greenF()) * ca, cb = float(c.blueF()) * ca;
        shadow = blankSurface(QSize(alpha.cols, alpha.rows));
        for (int y = 0; y < alpha.rows; ++y) {
            const uchar *in = alpha.ptr<uchar>(y);
            auto *row = reinterpret_cast<QRgb *>(shadow.scanLine(y));
            for (int x = 0; x < alpha.cols; ++x) {
                if (!in[x])
                    continue;
                const float a = float(in[x]);
                row[x] = qRgba(int(cr * a + 0.5f), int(cg * a + 0.5f), int(cb * a + 0.5f), int(ca * a + 0.5f));
            }
        }
        // Device pixels run downwards, so an upward offset is a negative row shift.
        shadowAt = QPointF(at.x() - pad + state_.shadowOffset.width(), at.y() - pad - state_.shadowOffset.height());
        // The shadow is marked apart from the source, since the offset can carry it well away.
        markDirty(QRectF(shadowAt, QSizeF(shadow.size())));
    }
    markDirty(QRectF(at, QSizeF(source.size())));
    // No transform is set on this painter: the source, the shadow and the clip are all in device
    // pixels already.
    QPainter painter(&target());
    painter.setRenderHint(QPainter::Antialiasing, state_.antialias);
    if (state_.clip)
        painter.setClipPath(*state_.clip);
    // The state's alpha acts here for the first time, because paint() drew the surface at full
    // opacity. The shadow goes down first and so lies under the source.
    painter.setOpacity(state_.alpha);
    if (!shadow.isNull())
        painter.drawImage(shadowAt, shadow);
    painter.drawImage(QPointF(at), source);
}

void BitmapContext::fillUserPath(const QPainterPath &path, Qt::FillRule rule)
{
    QPainterPath p = path;
    p.setFillRule(rule);
    const QColor color = state_.fill;
    // The rectangle of the control points encloses the curves and is cheaper to get than their
    // exact bounds. One pixel is added on each side for antialiased edges.
    paint(deviceTransform().map(p).controlPointRect().adjusted(-1, -1, 1, 1),
          [&](QPainter &painter) { painter.fillPath(p, color); });
}

void BitmapContext::strokeUserPath(const QPainterPath &path)
{
    QPen pen(state_.stroke);
    pen.setWidthF(state_.lineWidth);
    pen.setCapStyle(qtCap(state_.cap));
    pen.setJoinStyle(qtJoin(state_.join));
    // Qt measures the miter limit from the join point in half line widths.
    pen.setMiterLimit(state_.miterLimit / 2);
    // A pen that is not cosmetic scales with the transform: width 3 under a scale of 2 paints 6
    // pixels.
    pen.setCosmetic(false);
    if (state_.lineWidth <= 0)
        pen.setWidthF(0.0); // the thinnest visible line
    // The stroker's outline serves only to find the bounds, with caps and miters included. Two
    // device pixels are added around it for antialiasing and for the thinnest line, whose width
    // does not follow the transform.
    QPainterPathStroker stroker(pen);
    const QRectF outline = stroker.createStroke(path).controlPointRect();
    paint(deviceTransform().mapRect(outline).adjusted(-2, -2, 2, 2),
          [&](QPainter &painter) { painter.strokePath(path, pen); });
}

void BitmapContext::drawPath(PathDrawingMode mode)
{
    bool ok = false;
    // The current path is consumed before anything is drawn, also when the transform leaves
    // nothing to paint.
    const QPainterPath p = takeCurrentPathInUserSpace(&ok);
    if (!ok)
        return;
    switch (mode) {
    case PathDrawingMode::Fill: fillUserPath(p, Qt::WindingFill); break;
    case PathDrawingMode::EOFill: fillUserPath(p, Qt::OddEvenFill); break;
    case PathDrawingMode::Stroke: strokeUserPath(p); break;
    case PathDrawingMode::FillStroke:
        // Fill and stroke are two separate drawings, so each casts its own shadow, and the
        // stroke's alpha is applied over the fill. A transparency layer around the call makes them
        // act as one.
        fillUserPath(p, Qt::WindingFill);
        strokeUserPath(p);
        break;
    case PathDrawingMode::EOFillStroke:
        fillUserPath(p, Qt::OddEvenFill);
        strokeUserPath(p);
        break;
    }
}

void BitmapContext::fillPath() { drawPath(PathDrawingMode::Fill); }
void BitmapContext::eoFillPath() { drawPath(PathDrawingMode::EOFill); }
void BitmapContext::strokePath() { drawPath(PathDrawingMode::Stroke); }

void BitmapContext::fillRect(const QRectF &rect)
{
    if (!finiteRect(rect))
        return;
    // The rectangle gets a path of its own, so the current path is left untouched; the other
    // rectangle and ellipse painters work the same way.
    QPainterPath p;
    p.addRect(rect.normalized());
    if (state_.ctm.isInvertible())
        fillUserPath(p, Qt::WindingFill);
}

void BitmapContext::strokeRect(const QRectF &rect)
{
    if (!finiteRect(rect) || !state_.ctm.isInvertible())
        return;
    QPainterPath p;
    p.addRect(rect.normalized());
    strokeUserPath(p);
}

void BitmapContext::strokeRectWithWidth(const QRectF &rect, double width)
{
    // The saved state keeps the new width from lasting beyond this call. If setLineWidth() refuses
    // the width, the stroke uses the one already in force.
    saveGState();
    setLineWidth(width);
    strokeRect(rect);
    restoreGState();
}

void BitmapContext::fillEllipseInRect(const QRectF &rect)
{
    if (!finiteRect(rect) || !state_.ctm.isInvertible())
        return;
    QPainterPath p;
    p.addEllipse(rect.normalized());
    fillUserPath(p, Qt::WindingFill);
}

void BitmapContext::strokeEllipseInRect(const QRectF &rect)
{
    if (!finiteRect(rect) || !state_.ctm.isInvertible())
        return;
    QPainterPath p;
    p.addEllipse(rect.normalized());
    strokeUserPath(p);
}

void BitmapContext::strokeLineSegments(const QList<QPointF> &points)
{
    if (!state_.ctm.isInvertible())
        return;
    QPainterPath p;
    // Points are taken in pairs, so five points give two segments and the last is ignored. A pair
    // with a non-finite coordinate is skipped without shifting the pairing of the rest.
    for (qsizetype i = 0; i + 1 < points.size(); i += 2) {
        if (!isFiniteValue(points[i].x()) || !isFiniteValue(points[i].y()) || !isFiniteValue(points[i + 1].x()) || !isFiniteValue(points[i + 1].y()))
            continue;
        p.moveTo(points[i]);
        p.lineTo(points[i + 1]);
    }
    // All segments are stroked as one path, which gives them one shadow between them.
    if (p.elementCount() > 0)
        strokeUserPath(p);
}

void BitmapContext::clearRect(const QRectF &rect)
{
    if (!finiteRect(rect) || (state_.clip && state_.clip->isEmpty()))
        return;
    // Outside what was drawn the pixels are transparent already: only that area is cleared
    // (a whole frame cleared for a layer a quarter its size cost as much as drawing it).
    QRect &drawn = layers_.empty() ? drawn_ : layers_.back().dirty;
    if (drawn.isEmpty())
        return;
    // The painter carries the clip, so clearing respects it like any drawing.
    QPainter painter(&target());
    setupPainter(painter, true);
    const QTransform toDevice = painter.transform();
    painter.setTransform(QTransform());
    // The drawn area is in device pixels, hence the identity transform around this call. It
    // narrows an existing clip; without one it becomes the clip itself.
    painter.setClipRect(drawn, state_.clip ? Qt::IntersectClip : Qt::ReplaceClip);
    painter.setTransform(toDevice);
    // Source mode writes the transparent colour over the pixels; the default mode would blend it
    // and change nothing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect.normalized(), Qt::transparent);
    // A rectangle that covers the drawn area whole, unclipped and square to the pixels,
    // leaves nothing drawn.
    const QRectF cleared = toDevice.mapRect(rect.normalized());
    // A rotated or sheared rectangle is excluded because its mapped bounds are larger than what
    // was cleared. After a partial clear the record stays as it is, which is larger than needed
    // but still covers all drawn pixels.
    if (!state_.clip && toDevice.type() <= QTransform::TxScale && cleared.contains(QRectF(drawn)))
        drawn = QRect();
}

void BitmapContext::drawImage(const QRectF &rect, const QImage &image)
{
    // Emptiness is tested before normalizing, so a rectangle of negative width or height draws
    // nothing here, unlike in fillRect().
    if (image.isNull() || !finiteRect(rect) || rect.isEmpty() || !state_.ctm.isInvertible())
        return;
    const QRectF r = rect.normalized();
    // The image's top row goes to the rectangle's top edge (its maximum y).
    const QTransform upright(1, 0, 0, -1, r.x(), r.y() + r.height());
    paint(deviceTransform().mapRect(r).adjusted(-1, -1, 1, 1), [&](QPainter &painter) {
        painter.setTransform(upright * painter.transform());
        painter.drawImage(QRectF(0, 0, r.width(), r.height()), image);
    });
}

void BitmapContext::drawImage(const QRectF &rect, const QImage &image, const ColorSpaceRef &space)
{
    // The same checks as in the overload below it are made first, so that an image that will not
    // be drawn is not converted.
    if (image.isNull() || !finiteRect(rect) || rect.isEmpty() || !state_.ctm.isInvertible())
        return;
    drawImage(rect, imageMatchedToColorSpace(image, space));
}

std::shared_ptr<const BitmapContext::Matching> BitmapContext::matchingFrom(const ColorSpaceRef &from) const
{
    // One conversion is remembered, for the last pair of spaces, so successive images of one space
    // reuse it. It is stored from a const method, so two threads must not call this on the same
    // context at once.
    if (matching_ && matching_->from == from && matching_->to == colorSpace_)
        return matching_;
    auto matching = std::make_shared<Matching>();
    matching->from = from;
    matching->to = colorSpace_;
    // If neither branch sets a converter, the null pointer tells the caller to use the pixels as
    // they are.
    if (!ColorSpace::convertsAsItIs(from, colorSpace_)) {
        auto converter = std::make_shared<const ColorConverter>(from, colorSpace_);
        if (!converter->isIdentity()) {
            if (const float *values = converter->opaqueCodeTable()) {
                std::array<uchar, 256> codes{};
                // Each table value is rounded to the nearest 8-bit code: 0.5 gives 127.5 and so
                // 128.
                for (int v = 0; v < 256; ++v)
                    codes[size_t(v)] = uchar(std::lround(std::clamp(values[v], 0.0f, 1.0f) * 255.0f));
                matching->codes = codes;
            }
            matching->converter = std::move(converter);
        }
    }
    matching_ = matching;
    return matching;
}

QImage BitmapContext::imageMatchedToColorSpace(const QImage &image, const ColorSpaceRef &space) const
{
    // An image without a colour space is taken as GenericRGB, the same space create() gives a
    // bitmap by default.
    const ColorSpaceRef from = space ? space : ColorSpace::named(ColorSpace::Name::GenericRGB);
    const std::shared_ptr<const Matching> matching = matchingFrom(from);
    if (image.isNull() || !matching->converter)
        return image;
    const QImage source = image.format() == QImage::Format_ARGB32_Premultiplied
                              ? image
                              : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
    if (source.isNull() || out.isNull())
        return image;
    const int w = out.width();
    // bits() may detach the image's data, so it is called once before the bands start; the workers
    // then write through the raw pointer, each to its own rows.
    uchar *const outBits = out.bits();
    const qsizetype outRowBytes = out.bytesPerLine();
    // Bands of rows on the worker threads: a video's frame is matched on every frame drawn.
    tbb::parallel_for(tbb::blocked_range<int>(0, out.height(), 16), [&](const tbb::blocked_range<int> &band) {
        // One buffer per band, reused from row to row and allocated only if a row needs the slow
        // path.
        std::vector<float> floats;
        for (int y = band.begin(); y < band.end(); ++y) {
            const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
            auto *row = reinterpret_cast<QRgb *>(outBits + qsizetype(y) * outRowBytes);
            // The code table holds for opaque pixels, where premultiplied and plain values are
            // equal. A single translucent pixel sends its whole row through the converter.
            const bool opaque = std::all_of(in, in + w, [](QRgb p) { return qAlpha(p) == 255; });
            if (opaque && matching->codes) {
                // Each channel alone: a code in, a code out.
                const std::array<uchar, 256> &codes = *matching->codes;
                for (int x = 0; x < w; ++x) {
                    const QRgb p = in[x];
                    row[x] = qRgba(codes[size_t(qRed(p))], codes[size_t(qGreen(p))], codes[size_t(qBlue(p))], 255);
                }
                continue;
            }
            // Premultiplied values through the converter, which unpremultiplies them itself.
            floats.resize(size_t(w) * 4);
            for (int x = 0; x < w; ++x) {
                const QRgb p = in[x];
                float *f = floats.data() + size_t(x) * 4;
                f[0] = float(qRed(p)) / 255.0f;
                f[1] = float(qGreen(p)) / 255.0f;
                f[2] = float(qBlue(p)) / 255.0f;
                f[3] = float(qAlpha(p)) / 255.0f;
            }
            matching->converter->convertPremultiplied(floats.data(), size_t(w));
            for (int x = 0; x < w; ++x) {
                const float *f = floats.data() + size_t(x) * 4;
                // Alpha is copied from the source rather than from the converted floats. With
                // alpha 128, a channel that converts to 130 is held at 128.
                const int a = qAlpha(in[x]);
                // A premultiplied colour never exceeds its alpha.
                const auto code = [a](float v) {
                    return std::isfinite(v) ? std::clamp(int(std::lround(v * 255.0f)), 0, a) : 0;
                };
                row[x] = qRgba(code(f[0]), code(f[1]), code(f[2]), a);
            }
        }
    });
    return out;
}

void BitmapContext::drawString(const AttributedString &string, const QRectF &rect, int options)
{
    if (string.string().isEmpty() || !finiteRect(rect) || !state_.ctm.isInvertible())
        return;
    const QRectF r = rect.normalized();
    const bool multiLine = options & AttributedString::UsesLineFragmentOrigin;
    // Single-line text is laid out without wrapping but is still aligned within the rectangle's
    // width.
    const AttributedString::Layout layout =
        string.layout(multiLine ? r.width() : 0, r.width(), options);
    if (layout.lines.isEmpty())
        return;
    const QFont font = string.font();
    const QColor color = string.attributes().foregroundColor;
    const double oblique = std::isfinite(string.attributes().obliqueness) ? string.attributes().obliqueness : 0;
    // Lines hang from the rectangle's top; single-line drawing puts the first baseline at
    // the rectangle's origin.
    const double top = multiLine ? r.y() + r.height() : r.y() + layout.lines.front().baseline;
    // Glyphs may overhang their advance and lean with the obliqueness: allow a font size.
    const double pad = font.pointSizeF() * (1 + std::abs(oblique)) + 2;
    // At 12 points without slant the pad is 14. paint() records this box as drawn, so it has to
    // contain every glyph.
    const QRectF box(r.x() - pad, top - layout.height - pad, std::max(r.width(), layout.width) + 2 * pad,
                     layout.height + 2 * pad);
    paint(deviceTransform().mapRect(box), [&](QPainter &painter) {
        // Kept before the loop because each line replaces the painter's transform. It includes the
        // shift of a shadow surface, if there is one.
        const QTransform toDevice = painter.transform();
        painter.setFont(font);
        painter.setPen(color);
        for (const AttributedString::Line &line : layout.lines) {
            if (line.text.isEmpty())
                continue;
            // Glyphs are drawn y-down about their baseline (upright in our y-up space), with
            // the obliqueness as a shear about the baseline.
            const QTransform baseline(1, 0, 0, -1, r.x() + line.x, top - line.baseline);
            // The shear acts while y still points down, hence the minus sign: at obliqueness 0.2 a
            // point 10 above the baseline has y = -10 and moves 2 to the right.
            const QTransform shear(1, 0, -oblique, 1, 0, 0);
            painter.setTransform(shear * baseline * toDevice);
            painter.drawText(QPointF(0, 0), line.text);
        }
    });
}

// ---- transparency layers -----------------------------------------------------------

void BitmapContext::beginTransparencyLayer()
{
    // The state saved here holds the alpha, shadow and clip with which the finished group will be
    // composited.
    saveGState();
    // The spare surface was left blank by the last layer to end, so one of the right size can be
    // used without filling it.
    QImage surface = spareSurface_.size() == QSize(width_, height_) ? std::move(spareSurface_)
                                                                  : blankSurface(QSize(width_, height_));
    spareSurface_ = QImage();
    // The depth is read after the save above, so it includes the state that endTransparencyLayer()
    // has to return to.
    layers_.push_back(Layer{std::move(surface), stack_.size(), QRect()});
    // Drawing inside starts with neutral alpha and no shadow, otherwise both would act on each
    // shape and again on the group. The transform and the clip stay in force.
    state_.alpha = 1;
    state_.shadowColor = Qt::transparent;
    state_.shadowOffset = QSizeF();
    state_.shadowBlur = 0;
}

void BitmapContext::endTransparencyLayer()
{
    if (layers_.empty())
        return;
    // The layer is popped before compositing, so that target() and markDirty() refer to the layer
    // below or to the bitmap.
    Layer layer = std::move(layers_.back());
    layers_.pop_back();
    // Back to the state in force when the layer began, also when saves inside it were not
    // balanced, and composite the group once with that state's alpha, shadow and clip.
    while (!stack_.empty() && stack_.size() >= layer.stackDepth) {
        // The last state taken is the one beginTransparencyLayer() saved. With a depth of 3 and
        // five states stacked, three are popped and two remain.
        state_ = std::move(stack_.back());
        stack_.pop_back();
    }
    // Only what was drawn into the group is composited (and casts the shadow), read in
    // place; then that area is cleared and the surface kept blank for the next group.
    if (layer.dirty.isEmpty()) {
        // Nothing was marked as drawn, so the surface is still blank and can be kept as it is.
        spareSurface_ = std::move(layer.surface);
        return;
    }
    const QRect &d = layer.dirty;
    const qsizetype stride = layer.surface.bytesPerLine();
    // Address of the first drawn pixel; the surface has four bytes per pixel.
    uchar *first = layer.surface.bits() + qsizetype(d.y()) * stride + qsizetype(d.x()) * 4;
    // The QImage is a view into the layer's surface without a copy, so the surface must stay in
    // place until composite() returns.
    composite(QImage(first, d.width(), d.height(), stride, layer.surface.format()), d.topLeft());
    // Rows are cleared one by one, as the area may be narrower than the stride. The next group
    // starts from these pixels, so anything left here would show up in it.
    for (int y = 0; y < d.height(); ++y)
        std::memset(first + qsizetype(y) * stride, 0, size_t(d.width()) * 4);
    spareSurface_ = std::move(layer.surface);
}
