#pragma once

#include "platform/media/AssetReaderOutput.h"
#include "platform/media/AssetReaderOutputSettings.h"
#include "platform/media/VideoCompositing.h"
#include "platform/media/VideoComposition.h"

#include <QVariantMap>

#include <memory>
#include <mutex>
#include <vector>

class AssetReaderVideoCompositionOutput;
class VideoRenderPipeline;
using AssetReaderVideoCompositionOutputRef = std::shared_ptr<AssetReaderVideoCompositionOutput>;

// Frames of video tracks composed through a video composition: its custom compositor (one
// instance per output, made when the composition is set so callers can configure it before
// reading) or the built-in one, for every frame time of the composition in the range.
// Frames come at the render size unless the settings ask another, in the asked format
// (32-bit BGRA when none) and colour.
class AssetReaderVideoCompositionOutput : public AssetReaderOutput
{
public:
    // Null when `videoSettings` cannot be met.
    static AssetReaderVideoCompositionOutputRef assetReaderVideoCompositionOutputWithVideoTracks(
        std::vector<AssetTrackRef> videoTracks, const QVariantMap &videoSettings);
    ~AssetReaderVideoCompositionOutput() override;

    MediaType mediaType() const override { return MediaTypeVideo; }
    const std::vector<AssetTrackRef> &videoTracks() const { return m_tracks; }
    QVariantMap videoSettings() const { return m_settings; }

    VideoCompositionRef videoComposition() const;
    // Takes an immutable copy; makes the compositor of the named class right away (none
    // for the built-in compositor or a class that is not registered, which then fails
    // startReading).
    void setVideoComposition(const std::shared_ptr<const VideoComposition> &videoComposition);
    // The custom compositor; null when the composition names none.
    VideoCompositingRef customVideoCompositor() const;

protected:
    bool canReadAsset(const Asset &asset) const override;
    bool startOutput(const AssetRef &asset, const TimeRange &range, QString *error) override;
    SampleBufferRef nextOutputSample() override;
    QString outputError() const override;
    void cancelOutput() override;

private:
    AssetReaderVideoCompositionOutput() = default;

    std::vector<AssetTrackRef> m_tracks;
    QVariantMap m_settings;
    AssetReaderOutputSettings::Video m_video;
    mutable std::mutex m_lock;
    VideoCompositionRef m_videoComposition;
    VideoCompositingRef m_customCompositor;
    std::unique_ptr<VideoRenderPipeline> m_pipeline;
    QString m_error;
};
