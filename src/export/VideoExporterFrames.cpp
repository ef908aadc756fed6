// The chain in an export: the effects switched to full-size rendering and back, and the
// frame step that runs each exported frame through them into a writer buffer.
#include "export/VideoExporter.h"

#include "model/EffectFrameSteps.h"

#include "model/EffectChain.h"
#include "model/EffectTraits.h"
#include "model/capabilities/ExportScaledFilter.h"
#include "model/capabilities/PanelEffectHooks.h"
#include "model/capabilities/ParameterSnapshotFilter.h"
#include "model/capabilities/RenderedAudioFilter.h"
#include "model/capabilities/VideoReaderFilter.h"
#include "platform/image/AffineTransform.h"
#include "platform/image/ColorSpace.h"
#include "platform/image/Filter.h"
#include "platform/image/PixelBufferPool.h"
#include "platform/image/PixelRect.h"
#include "platform/image/RenderContext.h"
#include "platform/media/AssetWriterInputPixelBufferAdaptor.h"
#include "platform/media/Composition.h"
#include "platform/media/MutableComposition.h"
#include "playback/ChainFrameStep.h"
#include "playback/PlaybackEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace videoexporterframes {

// What the export switches of an effect, by its class (EffectTraits::Export).
using enum EffectTraits::Export;

ColorSpaceRef attachedSpaceOf(const PixelBuffer &buffer)
{
    return buffer.attachment(QLatin1String(kCVImageBufferCGColorSpaceKey)).value<ColorSpaceRef>();
}

// The space a buffer's pixels are written in: its attachment, else its tags; none when
// neither says.
ColorSpaceRef destinationColorSpace(const PixelBuffer &buffer)
{
    if (ColorSpaceRef space = attachedSpaceOf(buffer))
        return space;
    return ColorSpace::fromAttachments(buffer);
}

// Whether the render would write the frame beneath back into `destination` as its own codes
// but for the rounding of a decode and an encode: the same size, an 8-bit 4:2:0 format and
// matrix on both sides, of even width and height (whole chroma blocks everywhere), and no
// colour conversion on the way into the working space or out of it.
bool keepsCodesOf(const Image::BufferBeneath &beneath, const PixelBuffer &destination, const ColorSpaceRef &working)
{
    const PixelBuffer &source = *beneath.buffer;
    const PixelBuffer::FormatDescription *desc = PixelBuffer::formatDescription(destination.pixelFormatType());
    if (!desc || !desc->yCbCr || desc->bitsPerComponent != 8 || desc->chromaShift != 1 || desc->planeCount != 2
        || source.pixelFormatType() != destination.pixelFormatType() || source.width() != destination.width()
        || source.height() != destination.height() || source.width() % 2 || source.height() % 2)
        return false;
    const QString matrix = QLatin1String(kCVImageBufferYCbCrMatrixKey);
    if (source.attachment(matrix) != destination.attachment(matrix))
        return false;
    return !working
           || (ColorSpace::convertsAsItIs(beneath.colorSpace, working)
               && ColorSpace::convertsAsItIs(working, destinationColorSpace(destination)));
}

// Whether a picture shown over a frame whose codes are kept (keepsCodesOf) may go into
// `destination` as its own codes: of the destination's format and matrix, the size of its
// rectangle, which lies inside the frame on whole chroma blocks (even columns and rows, the
// frame's height being even), and read with no colour conversion into the working space.
bool copiesCodesOf(const Image::ShownBuffer &shown, const PixelBuffer &destination, const ColorSpaceRef &working)
{
    const PixelBuffer &picture = *shown.buffer;
    const Rect &r = shown.rect;
    const auto even = [](double v) { return std::fmod(v, 2.0) == 0.0; };
    if (picture.pixelFormatType() != destination.pixelFormatType() || picture.width() != r.width
        || picture.height() != r.height || !even(r.x) || !even(r.y) || !even(r.width) || !even(r.height) || r.x < 0
        || r.y < 0 || r.x + r.width > destination.width() || r.y + r.height > destination.height())
        return false;
    const QString matrix = QLatin1String(kCVImageBufferYCbCrMatrixKey);
    return picture.attachment(matrix) == destination.attachment(matrix)
           && (!working || ColorSpace::convertsAsItIs(shown.colorSpace, working));
}

// The rectangles widened to whole chroma blocks of a `width` × `height` 4:2:0 frame (even
// columns, and even memory rows, which run down from the top while y runs up), those that
// meet joined into one, so that every pixel is rendered once.
QList<Rect> onChromaBlocks(const QList<Rect> &changed, int width, int height)
{
    QList<PixelRect> blocks;
    for (const Rect &c : changed) {
        const PixelRect r = PixelRect::covering(c).intersected({0, 0, width, height});
        if (r.isEmpty())
            continue;
        const int top = (height - r.maxY()) & ~1, bottom = std::min(height, (height - r.y + 1) & ~1);
        const int left = r.x & ~1, right = std::min(width, (r.maxX() + 1) & ~1);
        blocks.append(PixelRect{left, height - bottom, right - left, bottom - top});
    }
    for (bool joined = true; joined;) {
        joined = false;
        for (qsizetype i = 0; i < blocks.size() && !joined; ++i)
            for (qsizetype j = i + 1; j < blocks.size() && !joined; ++j)
                if (!blocks[i].intersected(blocks[j]).isEmpty()) {
                    blocks[i] = blocks[i].united(blocks[j]);
                    blocks.removeAt(j);
                    joined = true;
                }
    }
    QList<Rect> result;
    for (const PixelRect &b : blocks)
        result.append(b.toRect());
    return result;
}

// Where the rows of one plane of a 4:2:0 picture are copied from: the plane itself, or for the
// chroma of a decoded picture whose Cb and Cr come apart, those two planes, interleaved as
// they are copied (so a copy never has the picture make its interleaved plane).
class PlaneRows
{
public:
    PlaneRows(const PixelBuffer &source, size_t plane)
    {
        if (const PixelBuffer::ChromaPlanes *apart = plane == 1 ? source.chromaPlanes() : nullptr) {
            m_apart = *apart;
        } else {
            m_from = static_cast<const uint8_t *>(source.baseAddressOfPlane(plane));
            m_bytesPerRow = source.bytesPerRowOfPlane(plane);
        }
    }
    // False where the plane could not be had.
    bool valid() const { return m_apart.cb || m_from; }
    // Bytes [begin, end) of row y into the same bytes of `to`, a row of the destination.
    void copy(int y, uint8_t *to, size_t begin, size_t end) const
    {
        if (!m_apart.cb) {
            std::memcpy(to + begin, m_from + size_t(y) * m_bytesPerRow + begin, end - begin);
            return;
        }
        // Two bytes, Cb then Cr, a pair of the interleaved row.
        PixelBuffer::interleaveChroma(m_apart.cb + size_t(y) * m_apart.cbBytesPerRow + begin / 2, 0,
                                      m_apart.cr + size_t(y) * m_apart.crBytesPerRow + begin / 2, 0, to + begin, 0,
                                      int((end - begin) / 2), 1);
    }

private:
    PixelBuffer::ChromaPlanes m_apart;
    const uint8_t *m_from = nullptr;
    size_t m_bytesPerRow = 0;
};

// The planes of `source` copied into `destination`, of the same 4:2:0 format and size, but
// for the rectangles (y up, on whole chroma blocks) that are rendered there anyway; false if a
// plane could not be had.
bool copyPlanesAround(const PixelBuffer &source, PixelBuffer &destination, const QList<Rect> &rendered)
{
    const PixelBuffer::FormatDescription *desc = PixelBuffer::formatDescription(source.pixelFormatType());
    if (!desc)
        return false;
    std::vector<std::pair<size_t, size_t>> skipped; // the byte runs of a row left out
    for (size_t plane = 0; plane < source.planeCount(); ++plane) {
        const PlaneRows from(source, plane);
        auto *to = static_cast<uint8_t *>(destination.baseAddressOfPlane(plane));
        if (!from.valid() || !to)
            return false;
        const size_t toRow = destination.bytesPerRowOfPlane(plane);
        const size_t bytesPerPixel = size_t(desc->bytesPerPixel[plane]);
        const size_t bytes = size_t(source.widthOfPlane(plane)) * bytesPerPixel;
        // How many of the frame's rows and columns one sample of the plane stands for.
        const int rows = source.height() / source.heightOfPlane(plane), columns = source.width() / source.widthOfPlane(plane);
        for (int y = 0; y < source.heightOfPlane(plane); ++y) {
            skipped.clear();
            for (const Rect &r : rendered) {
                const int top = source.height() - int(r.y + r.height);
                if (y * rows >= top && y * rows < top + int(r.height))
                    skipped.emplace_back(size_t(r.x) / size_t(columns) * bytesPerPixel,
                                         size_t(r.x + r.width) / size_t(columns) * bytesPerPixel);
            }
            std::sort(skipped.begin(), skipped.end());
            size_t at = 0;
            skipped.emplace_back(bytes, bytes);
            for (const auto &[start, end] : skipped) {
                if (start > at)
                    from.copy(y, to + size_t(y) * toRow, at, start);
                at = std::max(at, end);
            }
        }
    }
    return true;
}

// A view of `rect` (y up, on whole chroma blocks) of a two-plane 4:2:0 buffer, with its
// attachments: what is written into the view is written into the buffer there.
PixelBufferRef viewOf(PixelBuffer &buffer, const Rect &rect)
{
    const int x = int(rect.x), top = buffer.height() - int(rect.y + rect.height);
    auto *luma = static_cast<uint8_t *>(buffer.baseAddressOfPlane(0));
    auto *chroma = static_cast<uint8_t *>(buffer.baseAddressOfPlane(1));
    const size_t lumaRow = buffer.bytesPerRowOfPlane(0), chromaRow = buffer.bytesPerRowOfPlane(1);
    PixelBufferRef view = PixelBuffer::createWithPlanes(
        int(rect.width), int(rect.height), buffer.pixelFormatType(),
        {{luma + size_t(top) * lumaRow + size_t(x), lumaRow}, {chroma + size_t(top / 2) * chromaRow + size_t(x), chromaRow}});
    if (view)
        PixelBuffer::propagateAttachments(buffer, *view);
    return view;
}

// The planes of `picture` copied into `rect` of `destination` (copiesCodesOf); false if a
// plane could not be had.
bool copyPlanesInto(const PixelBuffer &picture, PixelBuffer &destination, const Rect &rect)
{
    const PixelBuffer::FormatDescription *desc = PixelBuffer::formatDescription(picture.pixelFormatType());
    const PixelBufferRef view = viewOf(destination, rect);
    if (!desc || !view)
        return false;
    for (size_t plane = 0; plane < picture.planeCount(); ++plane) {
        const PlaneRows from(picture, plane);
        auto *to = static_cast<uint8_t *>(view->baseAddressOfPlane(plane));
        if (!from.valid() || !to)
            return false;
        const size_t toRow = view->bytesPerRowOfPlane(plane);
        const size_t bytes = size_t(picture.widthOfPlane(plane)) * size_t(desc->bytesPerPixel[plane]);
        for (int y = 0; y < picture.heightOfPlane(plane); ++y)
            from.copy(y, to + size_t(y) * toRow, 0, bytes);
    }
    return true;
}

} // namespace videoexporterframes

using namespace videoexporterframes;

bool VideoExporter::passesExportRange(const FilterEntry &entry) const
{
    if (!entry.filterState || !entry.filterObject)
        return false;
    const auto composition = m_source.currentComposition;
    if (!composition)
        return false;
    const auto video = composition->tracksWithMediaType(MediaTypeVideo);
    if (video.empty())
        return false;
    const TimeRange r = TimeRange::make(MediaTime::zero(), video.front()->timeRange().duration);
    MediaTime s, e;
    if (!ChainFrameStep::itemRange(entry, m_source.compositionStartTime, m_source.videoTimeScale, &s, &e))
        return false;
    const TimeRange overlap = r.intersection(TimeRange::make(s, e - s));
    return overlap.duration.isNumeric() && overlap.duration > MediaTime::zero();
}

QList<FilterEntryRef> VideoExporter::setupActiveFilters()
{
    // Playback pauses and the preview's frame timer stops; neither restarts by itself.
    if (m_playback.isPlaying())
        m_playback.pausePlayer();
    m_playback.invalidateVideoTimer();
    m_stopVideoProcessing = false;

    QList<FilterEntryRef> result;
    bool drawingContext = false;
    const MediaTime compositionStart = MediaTime::makeWithSeconds(m_source.compositionStartTime, m_source.videoTimeScale);
    for (const FilterEntryRef &entry : m_chain.entries()) {
        if (!entry || !passesExportRange(*entry))
            continue;
        Filter *effect = entry->filterObject.get();
        const EffectTraits::ExportSteps steps = EffectTraits::of(effect).exportSteps;
        auto *snapshot = dynamic_cast<ParameterSnapshotFilter *>(effect);
        if ((steps & Block) && snapshot)
            snapshot->setFilterHasBlockedParameters(true);
        if ((steps & Snapshot) && snapshot)
            snapshot->copyFilterParameters();
        if ((steps & DrawingSize) && snapshot)
            snapshot->setDrawingSize(m_currentSavingSize);
        if (steps & FullScale)
            if (auto *scaled = dynamic_cast<ExportScaledFilter *>(effect))
                scaled->setPreviewScaling(1.0);
        if (steps & Scene)
            if (auto *scene = dynamic_cast<SceneSizedFilter *>(effect))
                scene->setupInitialSceneWithSize(m_currentSavingSize);
        if (steps & Reader) {
            // Where the composition starts in the effect's own medium: an effect whose range
            // began before plays on from there.
            const MediaTime stored = entry->filterTime.value(0, MediaTime::zero());
            const MediaTime at = stored < compositionStart ? compositionStart - stored : MediaTime::zero();
            if (auto *reader = dynamic_cast<VideoReaderFilter *>(effect))
                reader->createNewAssetReaderForTime(at);
        }
        if (steps & DrawingContext)
            drawingContext = true;
        if (steps & InputScaling)
            if (auto *sized = dynamic_cast<FrameSizeInputFilter *>(effect))
                sized->updateInputForScaling(1.0 / m_source.previewScaling);

        if ((steps & RenderedSound) && m_source.videoRate != 1.0) {
            if (auto *music = dynamic_cast<RenderedAudioFilter *>(effect)) {
                music->setAudioScaleFactor(1.0 / m_source.videoRate);
                music->updateContextScaleFactor();
            }
        }
        result.append(entry);
    }
    if (drawingContext)
        m_steps.createCGLayerWithSize(m_currentSavingSize);
    m_switchedEntries = result;
    return result;
}

void VideoExporter::restoreAllFilterParameters()
{
    // Exactly the entries the set-up switched, whatever the chain holds now: an effect added
    // since was never switched, and one taken out still holds its snapshot.
    bool drawingContext = false;
    for (const FilterEntryRef &entry : std::as_const(m_switchedEntries)) {
        Filter *effect = entry->filterObject.get();
        if (!effect)
            continue;
        const EffectTraits::ExportSteps steps = EffectTraits::of(effect).exportSteps;
        auto *snapshot = dynamic_cast<ParameterSnapshotFilter *>(effect);
        if ((steps & Block) && snapshot)
            snapshot->setFilterHasBlockedParameters(false);
        if ((steps & Snapshot) && snapshot)
            snapshot->restoreFilterParameters();
        if (steps & Scene)
            if (auto *scene = dynamic_cast<SceneSizedFilter *>(effect))
                scene->setupInitialSceneWithSize(m_source.currentPreviewSize);
        if (steps & DrawingContext)
            drawingContext = true;
        if (steps & InputScaling)
            if (auto *sized = dynamic_cast<FrameSizeInputFilter *>(effect))
                sized->updateInputForScaling(m_source.previewScaling);
    }
    m_switchedEntries.clear();
    if (drawingContext)
        m_steps.createCGLayerWithSize(m_source.currentPreviewSize);
    m_settings.saveWithCurrentTimeRange = false;
}

PixelBufferRef VideoExporter::createPixelBufferFromPool()
{
    if (m_testBuffers)
        return m_testBuffers();
    const std::shared_ptr<PixelBufferPool> pool = writerPool();
    return pool ? pool->createPixelBuffer() : nullptr;
}

std::shared_ptr<PixelBufferPool> VideoExporter::writerPool() const
{
    const auto adaptor = m_assetWriterPixelBuffer;
    return adaptor ? adaptor->pixelBufferPool() : nullptr;
}

void VideoExporter::copyColorAttachmentsFromPixelBuffer(PixelBuffer &source, PixelBuffer &destination)
{
    const QString spaceKey = QLatin1String(kCVImageBufferCGColorSpaceKey);
    if (ColorSpaceRef space = attachedSpaceOf(source))
        destination.setAttachment(spaceKey, QVariant::fromValue(space), AttachmentMode::ShouldPropagate);
    else if (ColorSpaceRef made = ColorSpace::fromAttachments(source))
        destination.setAttachment(spaceKey, QVariant::fromValue(made), AttachmentMode::ShouldPropagate);
    for (const char *key : {kCVImageBufferColorPrimariesKey, kCVImageBufferTransferFunctionKey,
                            kCVImageBufferYCbCrMatrixKey}) {
        const QVariant value = source.attachment(QLatin1String(key));
        if (value.isValid())
            destination.setAttachment(QLatin1String(key), value, AttachmentMode::ShouldPropagate);
        else
            destination.removeAttachment(QLatin1String(key));
    }
}

void VideoExporter::tagExportColours(const PixelBufferRef &source, PixelBuffer &destination) const
{
    const std::optional<ExportSettings::ColourTags> tags = ExportSettings::colourTags(m_settings.savingColorSpaceType);
    if (!tags) {
        if (source)
            copyColorAttachmentsFromPixelBuffer(*source, destination);
        return;
    }
    destination.setAttachment(QLatin1String(kCVImageBufferColorPrimariesKey), tags->primaries,
                              AttachmentMode::ShouldPropagate);
    destination.setAttachment(QLatin1String(kCVImageBufferTransferFunctionKey), tags->transfer,
                              AttachmentMode::ShouldPropagate);
    destination.setAttachment(QLatin1String(kCVImageBufferYCbCrMatrixKey), tags->matrix, AttachmentMode::ShouldPropagate);
    if (ColorSpaceRef space = ColorSpace::fromAttachments(destination))
        destination.setAttachment(QLatin1String(kCVImageBufferCGColorSpaceKey), QVariant::fromValue(space),
                                  AttachmentMode::ShouldPropagate);
    else
        destination.removeAttachment(QLatin1String(kCVImageBufferCGColorSpaceKey));
}

Image VideoExporter::sourceImageOf(const PixelBufferRef &buffer)
{
    ColorSpaceRef space = attachedSpaceOf(*buffer);
    if (!space)
        space = ColorSpace::fromAttachments(*buffer);
    // Without any colour information the frame is not colour-managed.
    const QVariantMap options{{QStringLiteral("kCIImageColorSpace"), space ? QVariant::fromValue(space) : QVariant()}};
    return Image::imageWithPixelBuffer(buffer, options);
}

bool VideoExporter::processVideoSample(const SampleBufferRef &sample, const PixelBufferRef &destination,
                                       const QList<FilterEntryRef> &filters, bool *nullPixelBuffer)
{
    if (!sample)
        return false;
    if (filters.isEmpty())
        return true;
    const std::optional<ExportImage> image = exportImageOfSample(sample, destination, filters);
    if (!image)
        return false;
    renderExportImage(m_source.coreImageContext, *image, *destination);
    *nullPixelBuffer = false;
    return true;
}

std::optional<VideoExporter::ExportImage> VideoExporter::exportImageOfSample(const SampleBufferRef &sample,
                                                        const PixelBufferRef &destination,
                                                        const QList<FilterEntryRef> &filters)
{
    if (!sample || !destination)
        return std::nullopt;
    const PixelBufferRef source = sample->imageBuffer();
    if (!source)
        return std::nullopt;
    tagExportColours(source, *destination);
    const MediaTime pts = sample->outputPresentationTimeStamp();
    const double w = source->width(), h = source->height();
    const double dw = destination->width(), dh = destination->height();

    ChainFrameStep::Frame frame;
    frame.source = sourceImageOf(source);
    frame.crop = Rect(0, 0, w, h);
    frame.time = pts;
    frame.compositionStart = m_source.compositionStartTime;
    frame.timeScale = m_source.videoTimeScale;
    // An effect that yields nothing leaves the frame itself to the next one.
    frame.emptyOutput = ChainFrameStep::EmptyOutput::RestartsFromSource;
    // Each effect renders with its keyframes' values at the frame's time; the window goes on
    // showing its own.
    frame.keyFrameValues = [this](Filter *effect, const MediaTime &t) {
        return m_steps.keyFrameValuesForFilter(effect, t, EffectFrameSteps::KeyFrameFrame::Export);
    };
    const ChainFrameStep::ActiveEffects active = ChainFrameStep::activeEffectsAtTime(
        filters, pts, m_source.compositionStartTime, m_source.videoTimeScale, false);
    const Image applied = ChainFrameStep::apply(active, frame);
    Image image = ChainFrameStep::overOpaqueBlack(applied, frame.crop);
    verifyCoreImageGLContext();
    ExportImage result;
    // Where the frame is written at its own size, the chain may leave most of it as it is.
    if (w == dw && h == dh)
        if (const std::optional<Image::BufferBeneath> beneath = applied.bufferBeneath(frame.crop))
            if (const ColorSpaceRef working = m_source.coreImageContext->workingColorSpace();
                keepsCodesOf(*beneath, *destination, working)) {
                result.keptSource = beneath->buffer;
                QList<Rect> changed = beneath->changed;
                for (const Image::ShownBuffer &shown : beneath->shown) {
                    if (copiesCodesOf(shown, *destination, working))
                        result.copied.append(shown);
                    else
                        changed.append(shown.rect);
                }
                result.changed = onChromaBlocks(changed, int(w), int(h));
            }

    if (w != dw || h != dh) {
        std::unique_ptr<Filter> scale(Filter::filterWithName(QStringLiteral("CILanczosScaleTransform")));
        if (scale) {
            scale->setDefaults();
            const bool letterbox = m_settings.assetWriterOutputSizeType == ExportSettings::CustomSize;
            // The custom size keeps the frame's aspect, centred between bands; the other
            // sizes have the frame's aspect already and are scaled by the ratio of the areas.
            const double k = letterbox ? std::min(dw / w, dh / h) : std::sqrt((dw * dh) / (w * h));
            // The frame's edge pixels extend beyond it while it is scaled, so that the
            // edges of the scaled frame stay opaque rather than fading into the ground.
            scale->setValue(QStringLiteral("inputImage"), QVariant::fromValue(image.imageByClampingToExtent()));
            scale->setValue(QStringLiteral("inputScale"), k);
            scale->setValue(QStringLiteral("inputAspectRatio"), 1.0);
            image = scale->outputImage();
            scale->setValue(QStringLiteral("inputImage"), QVariant());
            if (letterbox)
                image = image.imageByCroppingToRect(Rect(0, 0, w * k, h * k))
                            .imageByApplyingTransform(
                                AffineTransform::makeTranslation((dw - w * k) * 0.5, (dh - h * k) * 0.5));
            image = image.imageByCroppingToRect(Rect(0, 0, dw, dh));
        }
    }
    result.image = image;
    return result;
}

void VideoExporter::renderExportImage(const std::shared_ptr<RenderContext> &context, const ExportImage &image,
                                      PixelBuffer &destination)
{
    const ColorSpaceRef space = destinationColorSpace(destination);
    if (image.keptSource) {
        // The frame's codes where nothing was laid over it, a laid frame's codes where it was
        // laid as it is, the image where something else was (over those codes: the image there
        // holds whatever it shows).
        std::vector<PixelBufferRef> views;
        for (const Rect &changed : image.changed)
            if (const PixelBufferRef view = viewOf(destination, changed))
                views.push_back(view);
        bool kept = views.size() == size_t(image.changed.size());
        if (kept) {
            QList<Rect> notKept = image.changed;
            for (const Image::ShownBuffer &copied : image.copied)
                notKept.append(copied.rect);
            kept = copyPlanesAround(*image.keptSource, destination, notKept);
            for (const Image::ShownBuffer &copied : image.copied)
                kept = kept && copyPlanesInto(*copied.buffer, destination, copied.rect);
        }
        if (kept) {
            for (size_t i = 0; i < views.size(); ++i)
                context->render(image.image, *views[i], image.changed[qsizetype(i)], space);
            return;
        }
        // A plane that could not be had: the whole frame is rendered instead.
    }
    const Rect bounds(0, 0, destination.width(), destination.height());
    context->render(image.image, destination, bounds, space);
}
