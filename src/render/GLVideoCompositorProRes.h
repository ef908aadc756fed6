#pragma once

#include "render/GLVideoCompositor.h"

// The compositor for a half-float working format: the same frames in 'RGhA' buffers.
class GLVideoCompositorProRes : public GLVideoCompositor
{
public:
    static inline const QString kClassName = QStringLiteral("GLVideoCompositorProRes");

    // One-element format list ('RGhA'), Metal compatibility, empty IOSurface properties.
    QVariantMap sourcePixelBufferAttributes() const override;
    QVariantMap requiredPixelBufferAttributesForRenderContext() const override;
};
