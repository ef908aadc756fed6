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

void LayerEffect::draw(const QImage &source, bool followsPath) const
{
    const std::shared_ptr<BitmapContext> layerRef = m_cgLayer.lock();
    if (!layerRef || source.isNull())
        return;
    BitmapContext &layer = *layerRef;
    const bool path = followsPath && m_live.currentPath();
    layer.saveGState();
    const double WL = layer.width(), HL = layer.height();
    const double W = source.width(), H = source.height();

    const double e = (currentTime() - animationStart()).seconds();
    const int32_t scale = videoTimeScale();

    // The durations in whole units of the time scale; an animation without length is none.
    quint64 start = item(*this, "inputSelectedStartAnimation", 8);
    quint64 end = item(*this, "inputSelectedEndAnimation", 8);
    const double Ds = quantised(input("inputStartAnimationDuration"), scale, &m_startAnimationDuration);
    const double De = quantised(input("inputEndAnimationDuration"), scale, &m_endAnimationDuration);
    if (!(Ds > 0))
        start = 0;
    if (!(De > 0))
        end = 0;

    // The live part (or the path) runs first; the end animation begins after it and the start.
    const LiveAnimation::Inputs live = LiveAnimation::inputsOf(*this);
    const LiveAnimation::LayerPoint placed = path ? m_live.layerPathPoint(live) : m_live.layerPoint(live);
    double liveEnd = 0;
    if (path)
        liveEnd = placed.cycle;
    else if (placed.acts)
        liveEnd = placed.cycle * double(live.repeat);
    const double T0 = std::max(start != 0 ? Ds : 0.0, liveEnd);

    layer.setInterpolationQuality(BitmapContext::InterpolationQuality::High);
    layer.setShouldAntialias(true);
    layer.clearRect(QRectF(0, 0, WL, HL));

    // A finished end animation leaves the layer clear until the effect's range ends.
    if (end != 0 && e >= T0 && 1 - (e - T0) / De < 0) {
        layer.restoreGState();
        return;
    }

    // The shadow is in the layer's pixels: it does not scale with the preview.
    if (m_variant.shadow && input("inputShadowBlur") > 0)
        layer.setShadowWithColor(QSizeF(input("inputShadowOffsetX"), input("inputShadowOffsetY")),
                                 input("inputShadowBlur"), colorInput(*this, "inputShadowColor"));

    double k = m_previewScaling * double(input("inputSize"));
    const double f = std::min(e / Ds, 1.0);
    if (start == 2)
        k *= f;
    else if (start == 1)
        layer.setAlpha(f);

    const QPointF centre = placed.point + QPointF(input("inputXAdjust"), input("inputYAdjust"));

    if ((end == 1 || end == 2) && e >= T0) {
        const double g = std::max(1 - (e - T0) / De, 0.0);
        if (end == 2)
            k *= g;
        else
            layer.setAlpha(g);
    }

    // Placement: the turn of the live rotations joins the layer's own angle about its centre.
    const float rotation = input("inputRotation");
    if (rotation == 0.0f && placed.turn == 0.0) {
        layer.concatCTM(AffineTransform{k, 0, 0, k, centre.x() * WL - k * W / 2, centre.y() * HL - k * H / 2});
    } else {
        layer.translateCTM(centre.x() * WL, centre.y() * HL);
        layer.rotateCTM(-double(rotation) * LayerGeometry::pi / 180);
        if (placed.turn != 0.0)
            layer.rotateCTM(placed.turn);
        layer.scaleCTM(k, k);
        layer.translateCTM(-W / 2, -H / 2);
    }
    const QRectF placedRect = layer.convertRectToDeviceSpace(QRectF(0, 0, W, H));
    m_live.placement().setImageRect(Rect(placedRect.x(), placedRect.y(), placedRect.width(), placedRect.height()));

    // The clip: the picture is drawn through its outline as one group, so that the shadow
    // and the alpha fall on the clipped picture as a whole.
    LayerGeometry::ClipInputs clip;
    clip.clip = m_variant.clip ? item(*this, "inputSelectedClip", 5) : 0;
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
    if (start >= 3 && e / Ds < 1)
        reveal(true, start, f);
    if (end >= 3 && e >= T0)
        reveal(false, end, 1 - std::min((e - T0) / De, 1.0));

    layer.drawImage(whole, source);
    if (group) {
        layer.endTransparencyLayer();
        layer.restoreGState();
    }

    // The border straddles the outline, unclipped, in the picture's units.
    if (m_variant.border && input("inputBorderSize") > 0) {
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
    if (path || placed.acts)
        m_live.giveFeedback(placed.point);
}
