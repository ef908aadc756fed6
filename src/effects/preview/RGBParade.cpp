#include "effects/preview/RGBParade.h"

#include "effects/preview/PreviewFilterRegistration.h"

#include "platform/foundation/SinglePrecision.h"
#include "platform/image/ColorKernel.h"
#include "platform/image/ColorSpace.h"
#include "platform/image/KernelRegistry.h"
#include "platform/image/RenderContext.h"
#include "platform/image/Sampler.h"

// Qt's "emit" keyword macro collides with a member of oneTBB's headers.
#pragma push_macro("emit")
#undef emit
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#pragma pop_macro("emit")

#include <algorithm>

namespace {

constexpr int kSize = RGBParade::kSize;
constexpr int kScopeWidth = RGBParade::kPanels * kSize;
// Columns per counting task: 64 one-byte counters fill one cache line per level row, so
// two tasks never write the same line.
constexpr int kColumnGrain = 64;

QString paradeDisplayName()
{
    return QStringLiteral("RGB Parade");
}

// [0, 1]; NaN counts as 0.
inline float clamp01(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// The level of a clamped value: round(v × 639), halves up.
inline size_t levelOf(float v)
{
    return size_t(v * float(kSize - 1) + 0.5f);
}

inline void countHit(uint8_t &count)
{
    count = uint8_t(count + (count < 7 ? 1 : 0));
}

// Cell value of each possible count (0 to 7).
constexpr float kCellValue[8] = {0.0f,
                                 RGBParade::kHitValue,
                                 2 * RGBParade::kHitValue,
                                 3 * RGBParade::kHitValue,
                                 4 * RGBParade::kHitValue,
                                 5 * RGBParade::kHitValue,
                                 6 * RGBParade::kHitValue,
                                 1.0f};

// The channels each panel lights: red, green, blue, then all three for lightness.
constexpr float kPanelChannels[RGBParade::kPanels][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};

} // namespace

RGBParade::RGBParade()
{
    m_lumaKernel = KernelRegistry::colorKernelWithName(QStringLiteral("hsl"));
}

RGBParade::~RGBParade() = default;

void RGBParade::registerFilter()
{
    registerPreviewFilter(QStringLiteral("RGBParade"), paradeDisplayName(), [] { return std::make_unique<RGBParade>(); });
}

QVariantMap RGBParade::customAttributes() const
{
    return previewFilterNameAttributes(QStringLiteral("RGBParade"), paradeDisplayName());
}

Image RGBParade::outputImage() const
{
    const std::shared_ptr<RenderContext> context = m_context.lock();
    const PixelBufferRef frame = m_frame.lock();
    if (!context || !frame || frame->width() <= 0 || frame->height() <= 0)
        return {};

    if (!m_pixelBuffer)
        m_pixelBuffer = PixelBuffer::create(kSize, kSize, kCVPixelFormatType_128RGBAFloat);
    if (!m_lumaBuffer)
        m_lumaBuffer = PixelBuffer::create(kScopeWidth, kSize, kCVPixelFormatType_128RGBAFloat);
    if (!m_pixelBuffer || !m_lumaBuffer)
        return {};

    // The frame in its own colour space (unmanaged when it names none), scaled to the
    // analysis size and written in generic RGB. Its edge pixels are repeated outwards
    // first, so the scaling blends no transparent black into the border rows and columns.
    QVariantMap options;
    const ColorSpaceRef space = ColorSpace::fromAttachments(*frame);
    options.insert(QStringLiteral("kCIImageColorSpace"), space ? QVariant::fromValue(space) : QVariant());
    const Image scaled = Image::imageWithPixelBuffer(frame, options)
                             .imageByClampingToExtent()
                             .imageByApplyingTransform(AffineTransform::makeScale(
                                 double(kSize) / frame->width(), double(kSize) / frame->height()));
    if (!context->render(scaled, *m_pixelBuffer, Rect(0, 0, kSize, kSize),
                         ColorSpace::named(ColorSpace::Name::GenericRGB)))
        return {};

    analyse();

    // The scope buffer holds level 0 in its bottom row already.
    m_paradeImage = Image::imageWithPixelBuffer(
                        m_lumaBuffer, {{QStringLiteral("kCIImageColorSpace"),
                                        QVariant::fromValue(ColorSpace::named(ColorSpace::Name::GenericRGB))}})
                        .imageByCroppingToRect(Rect(0, 0, kScopeWidth, kSize));
    return adjusted(m_paradeImage);
}

void RGBParade::analyse() const
{
    m_counts.assign(size_t(kPanels) * kSize * kSize, 0);
    m_pixelBuffer->lockBaseAddress(kCVPixelBufferLock_ReadOnly);
    m_lumaBuffer->lockBaseAddress();

    const auto *source = static_cast<const uint8_t *>(m_pixelBuffer->baseAddress());
    const size_t sourceStride = m_pixelBuffer->bytesPerRow();
    uint8_t *counts = m_counts.data();
    const size_t panelSize = size_t(kSize) * kSize;

    // Counting: a task owns a band of columns, so no two tasks touch the same counter and
    // the result does not depend on the order of the rows.
    tbb::parallel_for(tbb::blocked_range<int>(0, kSize, kColumnGrain), [&](const tbb::blocked_range<int> &columns) {
        for (int y = 0; y < kSize; ++y) {
            const auto *row = reinterpret_cast<const float *>(source + size_t(y) * sourceStride);
            for (int x = columns.begin(); x < columns.end(); ++x) {
                const float *p = row + 4 * x;
                const float r = clamp01(p[0]), g = clamp01(p[1]), b = clamp01(p[2]);
                const float l = (std::min(r, std::min(g, b)) + std::max(r, std::max(g, b))) * 0.5f;
                countHit(counts[levelOf(r) * kSize + size_t(x)]);
                countHit(counts[panelSize + levelOf(g) * kSize + size_t(x)]);
                countHit(counts[2 * panelSize + levelOf(b) * kSize + size_t(x)]);
                countHit(counts[3 * panelSize + levelOf(l) * kSize + size_t(x)]);
            }
        }
    });

    // Writing: every cell of the scope, opaque; level L goes to memory row 639 − L, the
    // picture's row L counted from the bottom.
    auto *scope = static_cast<uint8_t *>(m_lumaBuffer->baseAddress());
    const size_t scopeStride = m_lumaBuffer->bytesPerRow();
    tbb::parallel_for(tbb::blocked_range<int>(0, kSize, 16), [&](const tbb::blocked_range<int> &levels) {
        for (int level = levels.begin(); level < levels.end(); ++level) {
            auto *out = reinterpret_cast<float *>(scope + size_t(kSize - 1 - level) * scopeStride);
            for (int panel = 0; panel < kPanels; ++panel) {
                const uint8_t *hits = counts + size_t(panel) * panelSize + size_t(level) * kSize;
                const float *mask = kPanelChannels[panel];
                float *cell = out + size_t(panel) * kSize * 4;
                for (int x = 0; x < kSize; ++x, cell += 4) {
                    const float v = kCellValue[hits[x]];
                    cell[0] = v * mask[0];
                    cell[1] = v * mask[1];
                    cell[2] = v * mask[2];
                    cell[3] = 1.0f;
                }
            }
        }
    });

    m_lumaBuffer->unlockBaseAddress();
    m_pixelBuffer->unlockBaseAddress(kCVPixelBufferLock_ReadOnly);
}

Image RGBParade::applyLightnessToRGBParadeImage() const
{
    return adjusted(m_paradeImage);
}

Image RGBParade::adjusted(const Image &image) const
{
    if (image.isNull() || lightness == 1.0 || !m_lumaKernel)
        return image;
    const Sampler sampler(image);
    return m_lumaKernel->applyWithExtent(sampler.definition(), {sampler, 1.0, roundedToSingle(lightness), 1.0});
}
