// The drawing of a layer effect's layer into the window's shared drawing layer: its size,
// turn and place, the start and end animations, the clip shape with its border, the shadow,
// and what the video view and the pad are shown of where it stands.

#include "effects/layers/LayerEffect.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

#include "effects/layers/LayerGeometry.h"
#include "effects/layers/LayerInputs.h"
#include "platform/image/Color.h"

namespace layereffectdrawing {
namespace {

using LayerInputs::colorInput;
using LayerInputs::quantised;

quint64 item(const Filter &effect, const char *key, quint64 last)
{
    return LayerInputs::menuIndex(effect, key, last);
}

} // namespace
} // namespace layereffectdrawing

using namespace layereffectdrawing;

LayerEffect::Drawing LayerEffect::drawingAt(bool followsPath) const
{
    Drawing d;
    const bool path = followsPath && m_live.currentPath();
    d.e = (currentTime() - animationStart()).seconds();
    const int32_t scale = videoTimeScale();

    // The durations in whole units of the time scale; an animation without length is none.
    d.start = item(*this, "inputSelectedStartAnimation", 8);
    d.end = item(*this, "inputSelectedEndAnimation", 8);
    d.Ds = quantised(input("inputStartAnimationDuration"), scale, &m_startAnimationDuration);
    d.De = quantised(input("inputEndAnimationDuration"), scale, &m_endAnimationDuration);
    if (!(d.Ds > 0))
        d.start = 0;
    if (!(d.De > 0))
        d.end = 0;

    // The live part (or the path) runs first; the end animation begins after it and the start.
    const LiveAnimation::Inputs live = LiveAnimation::inputsOf(*this);
    const LiveAnimation::LayerPoint placed = path ? m_live.layerPathPoint(live) : m_live.layerPoint(live);
    double liveEnd = 0;
    if (path)
        liveEnd = placed.cycle;
    else if (placed.acts)
        liveEnd = placed.cycle * double(live.repeat);
    d.T0 = std::max(d.start != 0 ? d.Ds : 0.0, liveEnd);
    d.point = placed.point;
    d.moves = path || placed.acts;
    d.turn = placed.turn;

    // A finished end animation leaves the layer clear until the effect's range ends.
    const double e = d.e, T0 = d.T0;
    if (d.end != 0 && e >= T0 && 1 - (e - T0) / d.De < 0) {
        d.finished = true;
        return d;
    }

    // The shadow is in the layer's pixels: it does not scale with the preview.
    d.shadow = m_variant.shadow && input("inputShadowBlur") > 0;

    d.k = m_previewScaling * double(input("inputSize"));
    const double f = std::min(e / d.Ds, 1.0);
    if (d.start == 2)
        d.k *= f;
    else if (d.start == 1)
        d.alpha = f;

    d.centre = placed.point + QPointF(input("inputXAdjust"), input("inputYAdjust"));

    if ((d.end == 1 || d.end == 2) && e >= T0) {
        const double g = std::max(1 - (e - T0) / d.De, 0.0);
        if (d.end == 2)
            d.k *= g;
        else
            d.alpha = g;
    }
    d.rotation = input("inputRotation");
    d.clip = m_variant.clip ? item(*this, "inputSelectedClip", 5) : 0;
    d.border = m_variant.border && input("inputBorderSize") > 0;
    d.reveals = (d.start >= 3 && e / d.Ds < 1) || (d.end >= 3 && e >= T0);
    return d;
}

void LayerEffect::draw(const QImage &source, const ColorSpaceRef &space, const QSizeF &size, const Drawing &d) const
{
    const std::shared_ptr<BitmapContext> layerRef = m_cgLayer.lock();
    if (!layerRef || source.isNull())
        return;
    BitmapContext &layer = *layerRef;
    layer.saveGState();
    const double WL = layer.width(), HL = layer.height();
    const double W = size.width(), H = size.height();
    const double e = d.e, T0 = d.T0;

    layer.setInterpolationQuality(BitmapContext::InterpolationQuality::High);
    layer.setShouldAntialias(true);
    layer.clearRect(QRectF(0, 0, WL, HL));
    if (d.finished) {
        layer.restoreGState();
        return;
    }
    if (d.shadow)
        layer.setShadowWithColor(QSizeF(input("inputShadowOffsetX"), input("inputShadowOffsetY")),
                                 input("inputShadowBlur"), colorInput(*this, "inputShadowColor"));
    if (d.alpha)
        layer.setAlpha(*d.alpha);

    // Placement: the turn of the live rotations joins the layer's own angle about its centre.
    const double k = d.k;
    const QPointF centre = d.centre;
    if (d.rotation == 0.0f && d.turn == 0.0) {
        layer.concatCTM(AffineTransform{k, 0, 0, k, centre.x() * WL - k * W / 2, centre.y() * HL - k * H / 2});
    } else {
        layer.translateCTM(centre.x() * WL, centre.y() * HL);
        layer.rotateCTM(-double(d.rotation) * LayerGeometry::pi / 180);
        if (d.turn != 0.0)
            layer.rotateCTM(d.turn);
        layer.scaleCTM(k, k);
        layer.translateCTM(-W / 2, -H / 2);
    }
    const QRectF placedRect = layer.convertRectToDeviceSpace(QRectF(0, 0, W, H));
    m_live.placement().setImageRect(Rect(placedRect.x(), placedRect.y(), placedRect.width(), placedRect.height()));

    // The clip: the picture is drawn through its outline as one group, so that the shadow
    // and the alpha fall on the clipped picture as a whole.
    LayerGeometry::ClipInputs clip;
    clip.clip = d.clip;
    clip.radius = input("inputClipRadius");
    clip.borderRadius = input("inputClipBorderRadius");
    clip.starSides = input("inputClipStarSides");
    clip.starLength = input("inputClipStarLength");
    clip.starRotation = input("inputClipStarRotation");
    const Path outline = LayerGeometry::clipOutline(W, H, clip);
    const QRectF whole(0, 0, W, H);
    bool group = false;
    if (clip.clip != 0) {
        layer.saveGState();
        layer.clipToRect(whole);
        layer.beginTransparencyLayer();
        layer.setLineCap(BitmapContext::LineCap::Round);
        layer.setLineJoin(BitmapContext::LineJoin::Round);
        layer.clipToPath(outline);
        group = true;
    }
    const auto reveal = [&](bool isStart, quint64 index, double progress) {
        if (!group) {
            layer.saveGState();
            layer.clipToRect(whole);
            layer.beginTransparencyLayer();
            group = true;
        }
        layer.clipToPath(LayerGeometry::revealRegion(isStart, index, progress, W, H));
    };
    if (d.start >= 3 && e / d.Ds < 1)
        reveal(true, d.start, std::min(e / d.Ds, 1.0));
    if (d.end >= 3 && e >= T0)
        reveal(false, d.end, 1 - std::min((e - T0) / d.De, 1.0));

    layer.drawImage(whole, source, space);
    if (group) {
        layer.endTransparencyLayer();
        layer.restoreGState();
    }

    // The border straddles the outline, unclipped, in the picture's units.
    if (d.border) {
        layer.setLineWidth(std::min(W, H) * double(input("inputBorderSize")));
        layer.setLineCap(BitmapContext::LineCap::Round);
        layer.setLineJoin(BitmapContext::LineJoin::Round);
        layer.setStrokeColor(colorInput(*this, "inputBorderColor"));
        layer.beginPath();
        layer.addPath(outline);
        layer.strokePath();
    }
    layer.restoreGState();

    // A moving layer shows the video view and the pad where it stands (the path always).
    if (d.moves)
        m_live.giveFeedback(d.point);
}
