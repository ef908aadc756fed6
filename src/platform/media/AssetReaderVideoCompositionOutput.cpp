/*
 * Delivers composed frames by handing the work to a VideoRenderPipeline, which startOutput()
 * builds from the composition, the compositor and the parsed settings. The composition has to be
 * set before that and is frozen once the pipeline exists. m_lock guards the composition, the
 * compositor and the pipeline pointer, but starting, fetching and cancelling run outside it, so
 * that a cancel from another thread can get through while a frame is being made.
 */
#include "platform/media/AssetReaderVideoCompositionOutput.h"

#include "platform/media/BuiltInVideoCompositor.h"
#include "platform/media/VideoRenderPipeline.h"

AssetReaderVideoCompositionOutputRef AssetReaderVideoCompositionOutput::assetReaderVideoCompositionOutputWithVideoTracks(
    std::vector<AssetTrackRef> videoTracks, const QVariantMap &videoSettings)
{
    AssetReaderVideoCompositionOutputRef output(new AssetReaderVideoCompositionOutput());
    if (!AssetReaderOutputSettings::parseVideo(videoSettings, &output->m_video))
        return {};
    output->m_tracks = std::move(videoTracks);
    output->m_settings = videoSettings;
    return output;
}

AssetReaderVideoCompositionOutput::~AssetReaderVideoCompositionOutput()
{
    // In a destructor the virtual call resolves to this class's own version, while m_pipeline
    // still exists.
    cancelOutput();
}

VideoCompositionRef AssetReaderVideoCompositionOutput::videoComposition() const
{
    std::lock_guard lock(m_lock);
    return m_videoComposition;
}

void AssetReaderVideoCompositionOutput::setVideoComposition(const std::shared_ptr<const VideoComposition> &videoComposition)
{
    std::lock_guard lock(m_lock);
    if (m_pipeline)
        return; // reading has started
    m_videoComposition = videoComposition ? videoComposition->copy() : nullptr;
    // Dropped first, so that a composition without a custom class, or with an unknown one, cannot
    // keep the compositor of the previous composition.
    m_customCompositor.reset();
    if (m_videoComposition && !m_videoComposition->customVideoCompositorClass().isEmpty())
        m_customCompositor = VideoCompositing::compositorWithClassName(m_videoComposition->customVideoCompositorClass());
}

VideoCompositingRef AssetReaderVideoCompositionOutput::customVideoCompositor() const
{
    std::lock_guard lock(m_lock);
    return m_customCompositor;
}

bool AssetReaderVideoCompositionOutput::canReadAsset(const Asset &asset) const
{
    if (m_tracks.empty())
        return false;
    // One unsuitable track refuses the whole output; tracks are compared as objects, so a matching
    // ID is not enough.
    for (const AssetTrackRef &track : m_tracks)
        if (!track || track->mediaType() != MediaTypeVideo || asset.trackWithTrackID(track->trackID()) != track)
            return false;
    return true;
}

bool AssetReaderVideoCompositionOutput::startOutput(const AssetRef &asset, const TimeRange &range, QString *error)
{
    std::unique_lock lock(m_lock);
    if (!m_videoComposition) {
        if (error)
            *error = QStringLiteral("The output has no video composition.");
        return false;
    }
    VideoCompositingRef compositor = m_customCompositor;
    if (!compositor) {
        // A class was named but no instance could be made: fail here instead of quietly composing
        // with the built-in compositor.
        if (!m_videoComposition->customVideoCompositorClass().isEmpty()) {
            if (error)
                *error = QStringLiteral("The video compositor \"%1\" is not available.")
                             .arg(m_videoComposition->customVideoCompositorClass());
            return false;
        }
        compositor = std::make_shared<BuiltInVideoCompositor>();
    }
    VideoRenderPipeline::Settings settings;
    settings.pixelFormat = m_video.pixelFormat ? m_video.pixelFormat : kCVPixelFormatType_32BGRA;
    settings.width = m_video.width;
    settings.height = m_video.height;
    settings.colorSpace = m_video.colorSpace;
    // Stays set even if start() fails, so outputError() can still read the pipeline's error and
    // setVideoComposition() keeps ignoring changes.
    m_pipeline = std::make_unique<VideoRenderPipeline>(asset, m_videoComposition, compositor, range, settings);
    VideoRenderPipeline *pipeline = m_pipeline.get();
    // Unlocked before start() so that cancelOutput() can reach the pipeline meanwhile. The raw
    // pointer holds as long as startOutput() is not run again, since nothing else here replaces
    // m_pipeline.
    lock.unlock();
    return pipeline->start(error);
}

SampleBufferRef AssetReaderVideoCompositionOutput::nextOutputSample()
{
    VideoRenderPipeline *pipeline = nullptr;
    {
        std::lock_guard lock(m_lock);
        pipeline = m_pipeline.get();
    }
    // Called without the lock because it may block; holding it would make cancelOutput() wait for
    // the very frame it should interrupt.
    return pipeline ? pipeline->next() : nullptr;
}

QString AssetReaderVideoCompositionOutput::outputError() const
{
    std::lock_guard lock(m_lock);
    return m_pipeline ? m_pipeline->error() : QString();
}

void AssetReaderVideoCompositionOutput::cancelOutput()
{
    VideoRenderPipeline *pipeline = nullptr;
    {
        std::lock_guard lock(m_lock);
        pipeline = m_pipeline.get();
    }
    if (pipeline)
        pipeline->cancel();
}
