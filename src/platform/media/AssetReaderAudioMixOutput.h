#pragma once

#include "platform/media/AssetReaderOutput.h"
#include "platform/media/AssetReaderOutputSettings.h"
#include "platform/media/AudioMix.h"

#include <QVariantMap>

#include <memory>
#include <mutex>
#include <vector>

class AssetReaderAudioMixOutput;
class AudioRenderPipeline;
using AssetReaderAudioMixOutputRef = std::shared_ptr<AssetReaderAudioMixOutput>;

// The mix of audio tracks: each through its tap and volume of the audio mix, summed, as
// float32 non-interleaved LPCM (44.1 kHz stereo unless the settings ask otherwise), exactly
// round(end × rate) − round(start × rate) frames for the range. Taps are prepared when
// reading starts and unprepared when the output reaches its end, is cancelled or goes.
class AssetReaderAudioMixOutput : public AssetReaderOutput
{
public:
    static constexpr double kDefaultSampleRate = 44100;
    static constexpr int kDefaultChannels = 2;

    // Null when `audioSettings` cannot be met.
    static AssetReaderAudioMixOutputRef assetReaderAudioMixOutputWithAudioTracks(std::vector<AssetTrackRef> audioTracks,
                                                                                const QVariantMap &audioSettings);
    ~AssetReaderAudioMixOutput() override;

    MediaType mediaType() const override { return MediaTypeAudio; }
    const std::vector<AssetTrackRef> &audioTracks() const { return m_tracks; }
    QVariantMap audioSettings() const { return m_settings; }

    AudioMixRef audioMix() const;
    // An immutable copy is kept (it shares the taps).
    void setAudioMix(const std::shared_ptr<const AudioMix> &audioMix);
    // Scaled spans are always stretched with pitch kept; the value is kept for callers.
    QString audioTimePitchAlgorithm() const;
    void setAudioTimePitchAlgorithm(const QString &algorithm);

protected:
    bool canReadAsset(const Asset &asset) const override;
    bool startOutput(const AssetRef &asset, const TimeRange &range, QString *error) override;
    SampleBufferRef nextOutputSample() override;
    QString outputError() const override;
    void cancelOutput() override;

private:
    AssetReaderAudioMixOutput() = default;

    std::vector<AssetTrackRef> m_tracks;
    QVariantMap m_settings;
    AssetReaderOutputSettings::Audio m_audio;
    mutable std::mutex m_lock;
    AudioMixRef m_audioMix;
    QString m_audioTimePitchAlgorithm;
    std::unique_ptr<AudioRenderPipeline> m_pipeline;
};
