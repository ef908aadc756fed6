#pragma once

#include "platform/image/Filter.h"
#include "platform/image/PixelBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

class ColorKernel;
class RenderContext;

// The RGB parade scope: for every column of a frame, how many of its pixels have each red,
// green, blue and lightness level. The frame is scaled to 640 × 640 first, so the cost is the
// same for every frame size. The scope picture is 2560 × 640: four 640-wide panels (red,
// green, blue, lightness) side by side, level 0 in the bottom row and level 639 in the top
// one; a cell holds min(1, hits × 5/32) in its panel's channel (all three for lightness), so
// seven hits saturate it. Values are clamped to [0, 1] before they are binned (a level is
// round(v × 639), halves up); lightness is (min + max) / 2 of the clamped channels.
//
// The window's controller makes one per window and feeds it from the preview step with the
// buffer about to be shown; the scope is read on the main thread only. Registered as
// "RGBParade" ("RGB Parade"); it has no inputs of its own.
class RGBParade : public Filter
{
    Q_OBJECT

public:
    static constexpr int kSize = 640;            // the analysed frame, and the levels
    static constexpr int kPanels = 4;            // red, green, blue, lightness
    static constexpr float kHitValue = 0.15625f; // 5/32

    RGBParade();
    ~RGBParade() override;

    // Registers "RGBParade" with the filter registry (registering again changes nothing).
    static void registerFilter();

    QVariantMap customAttributes() const override;
    QStringList inputKeys() const override { return {}; }

    // The context that scales the frame (not kept alive by the scope) and the frame to
    // analyse (likewise; the caller keeps it while it reads the output).
    void setCIContext(const std::shared_ptr<RenderContext> &context) { m_context = context; }
    std::shared_ptr<RenderContext> ciContext() const { return m_context.lock(); }
    void setCVPixelBuffer(const PixelBufferRef &buffer) { m_frame = buffer; }
    PixelBufferRef cvPixelBuffer() const { return m_frame.lock(); }

    // Gain of the scope picture's lightness; kNeutralLightness leaves it as analysed (and is
    // where the panel's slider starts and its reset goes back to).
    static constexpr double kNeutralLightness = 1.0;
    double lightness = kNeutralLightness;

    // Analyses the frame and returns the scope picture with the lightness applied; null
    // without a context or a frame. Each call analyses once.
    Image outputImage() const override;
    // The last scope picture adjusted by the current lightness, without analysing again;
    // null before the first analysis.
    Image applyLightnessToRGBParadeImage() const;
    // The last scope picture as analysed (null before the first analysis).
    Image rgbParadeImage() const { return m_paradeImage; }

private:
    // Counts the scaled frame into m_counts and writes the scope buffer from them.
    void analyse() const;
    Image adjusted(const Image &image) const;

    std::weak_ptr<RenderContext> m_context;
    std::weak_ptr<PixelBuffer> m_frame;
    std::shared_ptr<const ColorKernel> m_lumaKernel;
    // Made on first use and kept: the 640 × 640 scaled frame and the 2560 × 640 scope,
    // both 32-bit float RGBA.
    mutable PixelBufferRef m_pixelBuffer;
    mutable PixelBufferRef m_lumaBuffer;
    // Hits per panel, level and column ([panel][level][column]), saturating at 7.
    mutable std::vector<uint8_t> m_counts;
    mutable Image m_paradeImage;
};
