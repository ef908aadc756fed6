#pragma once

#include "platform/image/Color.h"

#include <memory>

// A light carried by a node. It shines from the node's position; directional, spot and IES
// lights along the node's −z axis. Nothing fades with distance.
class Light {
public:
    enum class Type {
        Ambient,     // everywhere, from no direction
        Omni,        // from a point, in every direction
        Directional, // parallel rays, from no position
        Spot,        // a cone from a point
        IES,         // shaped by a photometric profile; without one, lit as a spot
    };

    static std::shared_ptr<Light> light() { return std::make_shared<Light>(); }

    Type type = Type::Omni;
    // Encoded values of the working space, as the image engine's colours; alpha unused.
    Color color = Color::white();
    // 1000 lights with the colour as it is; the light scales in proportion.
    double intensity = 1000;
    // Whole cone angles in degrees: full light within the inner, none beyond the outer.
    double spotInnerAngle = 0;
    double spotOuterAngle = 45;
};

using LightRef = std::shared_ptr<Light>;
