#pragma once

// An effect that knows the scale of the preview against the full-size frame.
class PreviewScaledFilter
{
public:
    virtual ~PreviewScaledFilter() = default;
    virtual double previewScaling() const = 0;
};
