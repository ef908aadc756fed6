// The drawing of the text into the window's shared drawing layer: the timing of the start,
// live and end animations, the box placed, turned and zoomed about its centre, the reveal
// and hide clips, the text centred in its box, the border around it, the shadow, and what
// the video view and the pad are shown of where it stands.

#include "effects/text/TextFilter.h"

#include <algorithm>
#include <cmath>

#include "effects/layers/LayerGeometry.h"
#include "effects/layers/LayerInputs.h"
#include "platform/image/Color.h"

namespace textfilterdrawing {
namespace {

using LayerInputs::colorInput;
using LayerInputs::quantised;

quint64 item(const Filter &effect, const char *key, quint64 last)
{
    return LayerInputs::menuIndex(effect, key, last);
}

constexpr int kTextOptions = AttributedString::UsesLineFragmentOrigin | AttributedString::UsesFontLeading;

bool sameAttributes(const AttributedString::Attributes &a, const AttributedString::Attributes &b)
{
    return a.fontName == b.fontName && a.fontStyle == b.fontStyle && a.fontSize == b.fontSize
           && a.foregroundColor == b.foregroundColor && a.alignment == b.alignment && a.lineBreakMode == b.lineBreakMode
           && a.lineSpacing == b.lineSpacing && a.obliqueness == b.obliqueness;
}

bool isLiveTurn(quint64 live)
{
    return live >= 11 && live <= 20;
}

} // namespace
} // namespace textfilterdrawing

using namespace textfilterdrawing;

TextFilter::Timing TextFilter::timing(const TimingInputs &in)
{
    Timing t;
    // An animation without length is none.
    t.start = in.Sd > 0 ? in.start : 0;
    t.end = in.Ed > 0 ? in.end : 0;
    // The end waits for the start animation and the live cycles (or the path).
    t.Te = std::max(t.start != 0 ? in.Sd : 0.0, std::max(in.liveEnd, 0.0));
    const double e = in.e;
    const bool ending = t.end != 0 && e >= t.Te;
    const double f = ending ? 1 - (e - t.Te) / in.Ed : 1;
    if (ending && f < 0) {
        t.finished = true;
        return t;
    }
    if (t.start == 1)
        t.alpha = std::min(e / in.Sd, 1.0);
    else if (t.start == 2)
        t.k = std::min(e / in.Sd, 1.0);
    if (t.start >= 3 && e / in.Sd < 1)
        t.reveal = e / in.Sd;
    if (ending) {
        const double g = std::max(f, 0.0);
        if (t.end == 1)
            t.alpha = g; // replaces a fade-in's alpha
        else if (t.end == 2)
            t.k *= g;
        else
            t.hide = 1 - std::min((e - t.Te) / in.Ed, 1.0);
    }
    return t;
}

QList<Path> TextFilter::visibleRegions(const Timing &timing, double w, double h)
{
    QList<Path> regions;
    if (timing.reveal)
        regions.append(LayerGeometry::revealRegion(true, timing.start, *timing.reveal, w, h));
    if (timing.hide)
        regions.append(LayerGeometry::revealRegion(false, timing.end, *timing.hide, w, h));
    return regions;
}

QRectF TextFilter::borderRect(double w, double h)
{
    // Scaled in single precision about the box's centre: 10 % of the box outside each side.
    const float s = 1.2f;
    const double bw = double(float(w) * s), bh = double(float(h) * s);
    return QRectF((w - bw) / 2, (h - bh) / 2, bw, bh);
}

// The text's pixels cut to the ink: the room left around the glyphs is transparent, and a
// frame lays over only what the title covers.
TextFilter::TextPixels TextFilter::inked(TextPixels pixels)
{
    const QImage &image = pixels.image;
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    if (right < left)
        return pixels;
    // Image rows run down, the rectangle's y up.
    pixels.placed = QRectF(pixels.placed.x() + left, pixels.placed.y() + (image.height() - 1 - bottom),
                           right - left + 1, bottom - top + 1);
    pixels.image = image.copy(left, top, right - left + 1, bottom - top + 1);
    return pixels;
}

void TextFilter::drawText(BitmapContext &layer, const AttributedString &string, const QRectF &rect) const
{
    const QTransform ctm = layer.getCTM();
    if (ctm.type() > QTransform::TxTranslate) {
        layer.drawString(string, rect, kTextOptions);
        return;
    }
    const QPointF whole(std::floor(ctm.dx()), std::floor(ctm.dy()));
    const QPointF fraction = QPointF(ctm.dx(), ctm.dy()) - whole;
    const TextPixels *cached = m_textPixels ? &*m_textPixels : nullptr;
    if (!cached || cached->rect != rect || cached->fraction != fraction || cached->string.string() != string.string()
        || !sameAttributes(cached->string.attributes(), string.attributes())) {
        // The rectangle with room for glyphs that overhang it or lean, at the same offset
        // below a pixel as on the layer.
        const double oblique = std::isfinite(string.attributes().obliqueness) ? string.attributes().obliqueness : 0;
        const double pad = std::ceil(string.font().pointSizeF() * (1 + std::abs(oblique)) + 2);
        const QRectF placed(rect.x() - pad, rect.y() - pad, std::ceil(rect.width()) + 2 * pad,
                            std::ceil(rect.height()) + 2 * pad);
        const auto pixels = BitmapContext::create(placed.width(), placed.height());
        if (!pixels) {
            layer.drawString(string, rect, kTextOptions);
            return;
        }
        pixels->setShouldAntialias(true);
        pixels->translateCTM(fraction.x() - placed.x(), fraction.y() - placed.y());
        pixels->drawString(string, rect, kTextOptions);
        m_textPixels = inked(TextPixels{string, rect, fraction, pixels->makeImage(), placed});
        cached = &*m_textPixels;
    }
    // Whole pixels onto whole pixels: a copy, without resampling.
    layer.saveGState();
    layer.setInterpolationQuality(BitmapContext::InterpolationQuality::None);
    layer.drawImage(cached->placed.translated(-fraction), cached->image);
    layer.restoreGState();
}

void TextFilter::drawInContext(const AttributedString &string, const QSizeF &stringSize, const QRectF &rect) const
{
    draw(string, stringSize, rect, false);
}

void TextFilter::drawPathInContext(const AttributedString &string, const QSizeF &stringSize, const QRectF &rect) const
{
    draw(string, stringSize, rect, true);
}

void TextFilter::draw(const AttributedString &string, const QSizeF &stringSize, const QRectF &rect,
                      bool followsPath) const
{
    const std::shared_ptr<BitmapContext> layerRef = m_cgLayer.lock();
    if (!layerRef)
        return;
    BitmapContext &layer = *layerRef;
    const bool path = followsPath && m_live.currentPath();
    layer.saveGState();
    const double W = layer.width(), H = layer.height();
    const double w = stringSize.width(), h = stringSize.height();
    const int32_t scale = timeScale();

    TimingInputs in;
    in.e = (currentTime() - animationStart()).seconds();
    if (!std::isfinite(in.e))
        in.e = 0;
    in.start = item(*this, "inputSelectedStartAnimation", 8);
    in.end = item(*this, "inputSelectedEndAnimation", 8);
    in.Sd = quantised(input("inputStartAnimationDuration"), scale, &m_startAnimationDuration);
    in.Ed = quantised(input("inputEndAnimationDuration"), scale, &m_endAnimationDuration);
    // The point: the live animation's (its cycle stored as the live duration) or the path's.
    const LiveAnimation::Inputs live = LiveAnimation::inputsOf(*this);
    const LiveAnimation::LayerPoint placed = path ? m_live.layerPathPoint(live) : m_live.layerPoint(live);
    if (path)
        in.liveEnd = placed.cycle;
    else if (placed.acts)
        in.liveEnd = placed.cycle * double(live.repeat);
    const Timing t = timing(in);

    layer.setInterpolationQuality(BitmapContext::InterpolationQuality::High);
    layer.setShouldAntialias(true);
    layer.clearRect(QRectF(0, 0, W, H));
    if (t.finished) {
        layer.restoreGState();
        return;
    }

    // The shadow is in the layer's pixels: it does not scale with the preview.
    if (input("inputShadowBlur") > 0)
        layer.setShadowWithColor(QSizeF(input("inputShadowOffsetX"), input("inputShadowOffsetY")),
                                 input("inputShadowBlur"), colorInput(*this, "inputShadowColor"));
    if (t.alpha)
        layer.setAlpha(*t.alpha);

    // Placement about the centre; the live rotations turn the box with the angle.
    const QPointF centre = placed.point + QPointF(input("inputXAdjust"), input("inputYAdjust"));
    const double cx = centre.x() * W, cy = centre.y() * H;
    const float rotation = input("inputRotation");
    const bool turning = !path && placed.acts && isLiveTurn(live.index);
    if (rotation == 0.0f && !turning && placed.turn == 0.0) {
        layer.concatCTM(AffineTransform{t.k, 0, 0, t.k, cx - t.k * w / 2, cy - t.k * h / 2});
    } else {
        layer.translateCTM(cx, cy);
        layer.rotateCTM(-double(rotation) * LayerGeometry::pi / 180);
        if (placed.turn != 0.0)
            layer.rotateCTM(placed.turn);
        layer.scaleCTM(t.k, t.k);
        layer.translateCTM(-w / 2, -h / 2);
    }
    const QRectF box(0, 0, w, h);
    const QRectF placedRect = layer.convertRectToDeviceSpace(box);
    m_live.placement().setImageRect(Rect(placedRect.x(), placedRect.y(), placedRect.width(), placedRect.height()));

    // The reveal and hide clip the text only, drawn as one group so that the shadow falls
    // from the clipped text as a whole.
    const QList<Path> regions = visibleRegions(t, w, h);
    if (!regions.isEmpty()) {
        layer.saveGState();
        layer.clipToRect(box);
        for (const Path &region : regions)
            layer.clipToPath(region);
        layer.beginTransparencyLayer();
    }
    // The lines centred in the box, the measured ink centred too.
    layer.saveGState();
    layer.translateCTM((w - std::ceil(rect.width())) * 0.5, (h - std::ceil(rect.height())) * 0.5);
    drawText(layer, string, QRectF(0, double(input("inputOriginY")) * h, w, h));
    layer.restoreGState();
    if (!regions.isEmpty()) {
        layer.endTransparencyLayer();
        layer.restoreGState();
    }

    // The border turns and zooms with the text, under its alpha and shadow, unclipped.
    const double b = input("inputBorderSize");
    if (b > 0) {
        layer.setLineWidth(std::min(w, h) * b);
        layer.setLineCap(BitmapContext::LineCap::Round);
        layer.setLineJoin(BitmapContext::LineJoin::Round);
        layer.setStrokeColor(colorInput(*this, "inputBorderColor"));
        layer.beginPath();
        layer.addRect(borderRect(w, h));
        layer.strokePath();
    }
    layer.restoreGState();

    // A moving text shows the video view and the pad where it stands (a path always).
    if (path || placed.acts)
        m_live.giveFeedback(placed.point);
}
