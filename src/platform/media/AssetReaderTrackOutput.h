#pragma once

#include "platform/media/AssetReaderOutput.h"
#include "platform/media/AssetReaderOutputSettings.h"
#include "platform/media/CompositionRenderer.h"

#include <QVariantMap>

#include <atomic>
#include <memory>
#include <vector>

class AssetReaderTrackOutput;
class FrameConformer;
class TrackAudioSource;
class TrackDecoder;
using AssetReaderTrackOutputRef = std::shared_ptr<AssetReaderTrackOutput>;

// The decoded samples of one track (of a file or of a composition), in composition time.
// Video: every frame whose presentation interval overlaps the reader's range, as pixel
// buffers in the asked format (one code, or a list of which the first is used; 32-bit BGRA
// when none), size and colour; scaled spans keep their source frames at scaled times, gaps
// deliver nothing. Audio: float32 non-interleaved LPCM at the asked rate and channel count
// (the track's own when not asked), cut exactly to the range; gaps are silence.
class AssetReaderTrackOutput : public AssetReaderOutput
{
public:
    // Null for a null track, a track neither audio nor video, or settings that cannot be met.
    static AssetReaderTrackOutputRef assetReaderTrackOutputWithTrack(AssetTrackRef track,
                                                                    const QVariantMap &outputSettings);
    ~AssetReaderTrackOutput() override;

    AssetTrackRef track() const { return m_track; }
    QVariantMap outputSettings() const { return m_settings; }
    MediaType mediaType() const override { return m_track->mediaType(); }

protected:
    bool canReadAsset(const Asset &asset) const override;
    bool startOutput(const AssetRef &asset, const TimeRange &range, QString *error) override;
    SampleBufferRef nextOutputSample() override;
    QString outputError() const override { return m_error; }
    void cancelOutput() override;

private:
    AssetReaderTrackOutput() = default;
    SampleBufferRef nextVideo();
    SampleBufferRef nextAudio();
    bool openSegment();

    AssetTrackRef m_track;
    QVariantMap m_settings;
    AssetReaderOutputSettings::Video m_video;
    AssetReaderOutputSettings::Audio m_audio;
    TimeRange m_range;
    std::atomic<bool> m_cancelled{false};
    QString m_error;

    // Video.
    std::vector<CompositionRenderer::Segment> m_segments;
    size_t m_segment = 0;
    bool m_segmentOpen = false;
    std::unique_ptr<TrackDecoder> m_decoder;
    std::unique_ptr<FrameConformer> m_conformer;
    double m_segmentFrom = 0, m_segmentTo = 0; // source seconds wanted from the open segment

    // Audio.
    std::unique_ptr<TrackAudioSource> m_audioSource;
    int64_t m_audioEnd = 0;
};
