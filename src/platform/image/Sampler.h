#pragma once

#include "Image.h"

// What a kernel reads an image through. Sampling is bilinear between pixel centres and
// transparent outside the image's extent; the domain of definition is the image's extent.
class Sampler {
public:
    Sampler() = default;
    explicit Sampler(Image image) : m_image(std::move(image)) {}
    static Sampler samplerWithImage(const Image &image) { return Sampler(image); }

    const Image &image() const { return m_image; }
    Rect extent() const { return m_image.extent(); }
    Rect definition() const { return m_image.extent(); }
    bool isNull() const { return m_image.isNull(); }

private:
    Image m_image;
};
