#pragma once

#include "effects/stylize/AnimatedPointFilter.h"
#include "model/capabilities/PathFilter.h"

// What the point-centred effects share (the distortion, the vignette and the masked variable
// blur): an area centred on the point that the position pad sets, a live animation moves or a
// drawn path carries, magnified by "inputSize" about that point.
//
// The placing operation is affineTransformForRectSize: every member places through it, so
// the point, the start point, the cycle length, the picture rectangle and the feedback on
// the video view and the pad follow the same rules in all of them.
class PointCentredFilter : public AnimatedPointFilter, public PathFilter
{
    Q_OBJECT
public:
    // The live-animation inputs every member lists first, in panel order, the "Animation"
    // heading on the last; single-precision values as the members publish them.
    static QList<FilterInput> animationInputs();
    // The live menu's index: stored and read like an input, but neither listed nor described.
    static FilterInput selectedAnimationInput();

    // Places an area of `rectSize` pixels in a frame of `backgroundSize`: the point P of the
    // pad, the live animation or the path (the start point and the cycle length kept up to
    // date), the area magnified by "inputSize" · `previewScaling` and centred on
    // (P.x · W, P.y · H). The mapped area becomes `imageRect`; while a motion or a path acts
    // and no export blocks it, the video view's rectangle and the pad's dot follow. Returns
    // the transform that maps the area's own rectangle (origin 0, 0) there.
    AffineTransform affineTransformForRectSize(const Size &rectSize, const Size &backgroundSize,
                                               double previewScaling = 1) const;

    // Path following
    PathRecordRef currentPath() const override { return live().currentPath(); }
    void setCurrentPath(const PathRecordRef &path) override { live().setCurrentPath(path); }

protected:
    PointCentredFilter() = default;
    // The keys of `inputs` in order, and their attribute dictionaries with the filter's names.
    static QStringList keysOf(const QList<FilterInput> &inputs);
    static QVariantMap attributesOf(const QList<FilterInput> &inputs, const QString &name, const QString &displayName);
};
