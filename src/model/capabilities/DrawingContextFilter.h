#pragma once

#include <memory>

class BitmapContext;

// An effect that draws its picture into the controller's shared bitmap context before it
// enters the image pipeline. The effect does not own the context.
class DrawingContextFilter
{
public:
    virtual ~DrawingContextFilter() = default;
    virtual void setCgLayer(const std::shared_ptr<BitmapContext> &context) = 0;
};
