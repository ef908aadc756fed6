#pragma once

#include <memory>

#include "effects/geometry/GeometryFilter.h"

class WarpKernel;

// "Tiny Planet": the frame closed into a little planet by the engine's "tinyplanet" warp
// kernel (the mapping is told with the kernel), after "Fusion" has cross-faded its left and
// right borders into each other so that the seam closes, and turned clockwise by "Angle"
// afterwards, cut back to the frame. Without its kernel the frame passes unchanged.
class TinyPlanet : public GeometryFilter
{
    Q_OBJECT
public:
    TinyPlanet();
    ~TinyPlanet() override;
    Image outputImage() const override;

    // The border blend: within F·w of either border the frame fades into the strip from the
    // opposite border (F = "Fusion", w the width), the fade made of two smooth ramps; the
    // frame itself at F = 0.
    Image fused(const Image &frame) const;

private:
    std::shared_ptr<const WarpKernel> m_tinyPlanetKernel;
};
