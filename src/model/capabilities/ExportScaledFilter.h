#pragma once

#include "platform/image/Geometry.h"

// An effect that draws at the preview's scale while the window shows it and at full size
// (scale 1) while an export renders it; its parameter snapshot keeps the preview's scale.
class ExportScaledFilter
{
public:
    virtual ~ExportScaledFilter() = default;
    virtual void setPreviewScaling(double scaling) = 0;
};

// An effect that draws a scene of its own: the scene is set up, and a first picture of it
// rendered, for frames of `size` pixels, the size it then draws for.
class SceneSizedFilter
{
public:
    virtual ~SceneSizedFilter() = default;
    virtual void setupInitialSceneWithSize(const Size &size) = 0;
};
