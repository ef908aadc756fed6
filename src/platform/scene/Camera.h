#pragma once

#include <memory>

// A camera carried by a node, looking along the node's −z axis with y up.
class Camera {
public:
    static std::shared_ptr<Camera> camera() { return std::make_shared<Camera>(); }

    // Vertical field of view in degrees (perspective).
    double fieldOfView = 60;
    // Depth range in scene units; depth 0 at zNear, 1 at zFar.
    double zNear = 1;
    double zFar = 100;
    bool usesOrthographicProjection = false;
    // Half the visible height in scene units (orthographic).
    double orthographicScale = 1;
};

using CameraRef = std::shared_ptr<Camera>;
