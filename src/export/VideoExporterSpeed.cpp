// The export at another speed: above 1 the kept frames fill consecutive frame slots from
// zero; below 1 each source frame is written n times, its n − 1 in-between frames blending
// from the previous frame towards it, then itself.
#include "export/VideoExporter.h"

#include "platform/image/ColorKernel.h"
#include "platform/image/ColorSpace.h"
#include "platform/image/Filter.h"
#include "platform/image/KernelArgument.h"
#include "platform/image/RenderContext.h"
#include "platform/media/AssetWriter.h"
#include "platform/media/AssetWriterInput.h"
#include "platform/media/AssetWriterInputPixelBufferAdaptor.h"

#include <cmath>

namespace videoexporterspeed {

// Re-timed frames are placed on a 60 MHz clock: fine enough for every frame rate.
constexpr int32_t kSlotTimeScale = 60000000;

MediaTime slotTime(double slot, double slotLength)
{
    return MediaTime::make(int64_t(std::trunc(slot * slotLength)), kSlotTimeScale);
}

// The current frame's colour weighted by `a` over the previous frame's, with the current
// frame's alpha: what an in-between frame shows, in whatever format the pool holds.
const std::shared_ptr<ColorKernel> &inBetweenKernel()
{
    static const std::shared_ptr<ColorKernel> kernel = ColorKernel::create(
        QStringLiteral("SlowMotionInBetween"),
        [](const KernelSpan &s) {
            const float a = float(s.number(2)), r = 1.0f - a;
            const float *current = s.inputs[0], *previous = s.inputs[1];
            for (int p = 0; p < s.count * 4; p += 4) {
                s.out[p] = current[p] * a + previous[p] * r;
                s.out[p + 1] = current[p + 1] * a + previous[p + 1] * r;
                s.out[p + 2] = current[p + 2] * a + previous[p + 2] * r;
                s.out[p + 3] = current[p + 3];
            }
        },
        {KernelArgument::Type::Sampler, KernelArgument::Type::Sampler, KernelArgument::Type::Number});
    return kernel;
}

ColorSpaceRef spaceOf(const PixelBuffer &buffer)
{
    if (ColorSpaceRef space = buffer.attachment(QLatin1String(kCVImageBufferCGColorSpaceKey)).value<ColorSpaceRef>())
        return space;
    return ColorSpace::fromAttachments(buffer);
}

} // namespace videoexporterspeed

using namespace videoexporterspeed;

int VideoExporter::slowMotionFrameCount() const
{
    return int(std::lround(float(1.0 / m_source.videoRate)));
}

MediaTime VideoExporter::processFrameForSampleBuffer(const SampleBufferRef &sample, const PixelBufferRef &buffer)
{
    MediaTime time = sample->outputPresentationTimeStamp();
    const PixelBufferRef frame = buffer ? buffer : sample->imageBuffer();
    if (m_source.videoRate != 1.0)
        time = slotTime(double(m_videoCMFrameCount), kSlotTimeScale / m_compositionRate);
    appendPixelBuffer(frame, time);
    return time;
}

MediaTime VideoExporter::processFramesSlowMotionWithIndex(int64_t *index, const SampleBufferRef &sample,
                                                          const PixelBufferRef &buffer)
{
    verifyCoreImageGLContext();
    const double k = kSlotTimeScale / m_compositionRate;
    // This step's own hold on the frame: the frame step's buffer when it drew one (nobody
    // draws into it again), else the reader's frame brought to the writer's size and colours.
    PixelBufferRef current = buffer;
    if (!current) {
        current = createPixelBufferFromPool();
        if (!current) {
            failExport();
            return MediaTime::zero();
        }
        renderCVPixelBuffer(sample->imageBuffer(), current);
    }

    if (*index == 0) {
        const MediaTime time = MediaTime::zero();
        if (!waitUntilVideoInputIsReady())
            return time;
        // A refused first frame leaves the index at 0: the next source frame is the first.
        if (!appendPixelBuffer(current, time, false))
            return time;
        m_videoSlowMotionPreviousBuffer = current;
        ++*index;
        return time;
    }

    const int n = slowMotionFrameCount();
    for (int i = 0; i <= n - 2 && !stopsHere(); ++i) {
        const PixelBufferRef between = createPixelBufferFromPool();
        if (!between) {
            failExport();
            return MediaTime::zero();
        }
        processSlowMotionPixelFrameToBuffer(between, current, i);
        const MediaTime time = slotTime(double(*index), k);
        if (!waitUntilVideoInputIsReady() || !appendPixelBuffer(between, time))
            return time;
        ++*index;
    }
    m_videoSlowMotionPreviousBuffer = current;
    const MediaTime time = slotTime(double(*index), k);
    if (waitUntilVideoInputIsReady() && appendPixelBuffer(current, time))
        ++*index;
    return time;
}

void VideoExporter::processSlowMotionPixelFrameToBuffer(const PixelBufferRef &destination,
                                                        const PixelBufferRef &current, int iteration)
{
    const PixelBufferRef previous = m_videoSlowMotionPreviousBuffer;
    if (!destination || !current || !previous)
        return;
    const int n = slowMotionFrameCount();
    const float a = float(iteration + 1) / float(n);
    copyColorAttachmentsFromPixelBuffer(*current, *destination);
    // The buffers hold the pixels as they are (no colour management between them): the
    // blend is of the stored values, as the writer reads them.
    const QVariantMap unmanaged{{QStringLiteral("kCIImageColorSpace"), QVariant()}};
    const Image cur = Image::imageWithPixelBuffer(current, unmanaged);
    const Image prev = Image::imageWithPixelBuffer(previous, unmanaged);
    const Rect bounds(0, 0, destination->width(), destination->height());
    const Image blended = inBetweenKernel()->applyWithExtent(bounds, {cur, prev, double(a)});
    verifyCoreImageGLContext();
    m_source.coreImageContext->render(blended, *destination, bounds, nullptr);
}

void VideoExporter::renderCVPixelBuffer(const PixelBufferRef &source, const PixelBufferRef &destination)
{
    if (!source || !destination)
        return;
    runOnMainThread([&] {
        verifyCoreImageGLContext();
        const double w = source->width(), h = source->height();
        const double dw = destination->width(), dh = destination->height();
        Image image = sourceImageOf(source);
        if (w != dw || h != dh) {
            std::unique_ptr<Filter> scale(Filter::filterWithName(QStringLiteral("CILanczosScaleTransform")));
            if (scale) {
                scale->setDefaults();
                // Edge pixels extended while scaling keep the scaled frame's edges opaque.
                const double k = std::sqrt((dw * dh) / (w * h));
                scale->setValue(QStringLiteral("inputImage"), QVariant::fromValue(image.imageByClampingToExtent()));
                scale->setValue(QStringLiteral("inputScale"), k);
                scale->setValue(QStringLiteral("inputAspectRatio"), 1.0);
                image = scale->outputImage().imageByCroppingToRect(Rect(0, 0, dw, dh));
                scale->setValue(QStringLiteral("inputImage"), QVariant());
            }
        }
        tagExportColours(source, *destination);
        m_source.coreImageContext->render(image, *destination, Rect(0, 0, dw, dh), spaceOf(*destination));
    });
}

bool VideoExporter::waitUntilVideoInputIsReady()
{
    const auto input = m_assetWriterInputVideo;
    if (!input)
        return !stopsHere();
    if (input->waitUntilReadyForMoreMediaData(m_stopToken))
        return true;
    if (const auto writer = m_assetWriter; writer && writer->status() == AssetWriter::Status::Failed)
        failExport();
    return false;
}

bool VideoExporter::appendPixelBuffer(const PixelBufferRef &buffer, const MediaTime &time, bool refusalFails)
{
    bool appended = false;
    if (m_frameAppender) {
        appended = m_frameAppender(buffer, time);
    } else if (const auto adaptor = m_assetWriterPixelBuffer) {
        appended = adaptor->appendPixelBuffer(buffer, time);
    }
    const auto writer = m_assetWriter;
    if (!appended && (refusalFails || (writer && writer->status() == AssetWriter::Status::Failed)))
        failExport();
    return appended;
}
