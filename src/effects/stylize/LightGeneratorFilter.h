#pragma once

#include "effects/stylize/AnimatedPointFilter.h"

// Sunbeams, lens flare ("LenticularHalo") and star shine: one of the built-in light
// generators drawn at a point of the frame, sized from the frame's shorter side
// ("inputRadius" is the fraction), and laid over the frame; the light adds to the picture
// and the result keeps the frame's extent. The point comes from the position pad or moves
// by a live animation. Outside the effect's time range (its ends inside) the frame passes
// unchanged.
//
// The members differ only in their generator, the generator inputs they offer, and two
// details: sunbeams and lens flare turn their striations at "inputTime" × half the frame's
// composition time in seconds, and the star's cross angle reaches the generator negated.
//
// An export renders for its own frame size through the snapshot of AnimatedPointFilter.
// Main thread only: rendering moves the position pad while an animation runs.
class LightGeneratorFilter : public AnimatedPointFilter
{
    Q_OBJECT
public:
    enum class Kind { Sunbeams, LenticularHalo, StarShine };

    struct Member
    {
        Kind kind;
        const char *className;
        const char *displayName;
        const char *generator;
        const char *radiusKey;          // the generator's own radius
        QStringList generatorKeys;      // the generator inputs offered, in panel order
    };
    static const QList<Member> &members();
    static void registerGenerators();

    explicit LightGeneratorFilter(const Member &member);

    QStringList inputKeys() const override;
    QVariantMap customAttributes() const override;
    Image outputImage() const override;

    // The placement of the light.
    AffineTransform affineTransformForRectSize(const Size &rectSize, const Size &backgroundSize);

    // Places the light for the drawing size and the current time and gives the generator's
    // values for it: the offered inputs, the time, the radius and the centre in pixels.
    QVariantMap generatorValues() const;

private:
    Member m_member;
};
