#pragma once

#include "render/GLVideoCompositor.h"

// The compositor for a working format of 32-bit BGRA: the same frames in 8-bit buffers.
class GLVideoCompositor8Bit : public GLVideoCompositor
{
public:
    static inline const QString kClassName = QStringLiteral("GLVideoCompositor8Bit");

    // One-element format list ('BGRA'), Metal compatibility, empty IOSurface properties.
    QVariantMap sourcePixelBufferAttributes() const override;
    QVariantMap requiredPixelBufferAttributesForRenderContext() const override;
};
