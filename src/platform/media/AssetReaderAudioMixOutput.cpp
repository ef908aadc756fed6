/*
 * Mixes audio tracks for a reader by handing them, with the audio mix and the output format, to an
 * AudioRenderPipeline built in startOutput(). Samples, errors and cancelling are then forwarded to
 * that pipeline, and before it exists they give null, an empty string and no action. m_lock guards
 * the pointer, while start(), next() and cancel() run outside it.
 */
#include "platform/media/AssetReaderAudioMixOutput.h"

#include "platform/media/AudioRenderPipeline.h"

AssetReaderAudioMixOutputRef AssetReaderAudioMixOutput::assetReaderAudioMixOutputWithAudioTracks(
    std::vector<AssetTrackRef> audioTracks, const QVariantMap &audioSettings)
{
    AssetReaderAudioMixOutputRef output(new AssetReaderAudioMixOutput());
    if (!AssetReaderOutputSettings::parseAudio(audioSettings, &output->m_audio))
        return {};
    output->m_tracks = std::move(audioTracks);
    output->m_settings = audioSettings;
    output->m_audioTimePitchAlgorithm = AudioTimePitchAlgorithmSpectral;
    return output;
}

AssetReaderAudioMixOutput::~AssetReaderAudioMixOutput()
{
    cancelOutput();
}

AudioMixRef AssetReaderAudioMixOutput::audioMix() const
{
    std::lock_guard lock(m_lock);
    return m_audioMix;
}

void AssetReaderAudioMixOutput::setAudioMix(const std::shared_ptr<const AudioMix> &audioMix)
{
    std::lock_guard lock(m_lock);
    // Ignored once a pipeline exists, as it was built with the earlier mix.
    if (!m_pipeline)
        m_audioMix = audioMix ? audioMix->copy() : nullptr;
}

QString AssetReaderAudioMixOutput::audioTimePitchAlgorithm() const
{
    std::lock_guard lock(m_lock);
    return m_audioTimePitchAlgorithm;
}

void AssetReaderAudioMixOutput::setAudioTimePitchAlgorithm(const QString &algorithm)
{
    std::lock_guard lock(m_lock);
    m_audioTimePitchAlgorithm = algorithm;
}

bool AssetReaderAudioMixOutput::canReadAsset(const Asset &asset) const
{
    if (m_tracks.empty())
        return false;
    // Compares track objects, not just IDs: a track of another asset that happens to share an ID
    // is refused.
    for (const AssetTrackRef &track : m_tracks)
        if (!track || track->mediaType() != MediaTypeAudio || asset.trackWithTrackID(track->trackID()) != track)
            return false;
    return true;
}

bool AssetReaderAudioMixOutput::startOutput(const AssetRef &, const TimeRange &range, QString *error)
{
    std::unique_lock lock(m_lock);
    // Zero or less means the settings left the value open: a rate of 0 with 1 channel gives 44100
    // Hz mono.
    const double rate = m_audio.sampleRate > 0 ? m_audio.sampleRate : kDefaultSampleRate;
    const int channels = m_audio.channels > 0 ? m_audio.channels : kDefaultChannels;
    m_pipeline = std::make_unique<AudioRenderPipeline>(m_tracks, m_audioMix, rate, channels, range);
    AudioRenderPipeline *pipeline = m_pipeline.get();
    // The pipeline is already stored when the lock goes, so cancelOutput() can reach it during
    // start(), and outputError() can read its error if starting fails.
    lock.unlock();
    return pipeline->start(error);
}

SampleBufferRef AssetReaderAudioMixOutput::nextOutputSample()
{
    AudioRenderPipeline *pipeline = nullptr;
    {
        std::lock_guard lock(m_lock);
        pipeline = m_pipeline.get();
    }
    // Called unlocked, so that a cancelOutput() from another thread need not wait for this sample
    // to be rendered.
    return pipeline ? pipeline->next() : nullptr;
}

QString AssetReaderAudioMixOutput::outputError() const
{
    std::lock_guard lock(m_lock);
    return m_pipeline ? m_pipeline->error() : QString();
}

void AssetReaderAudioMixOutput::cancelOutput()
{
    AudioRenderPipeline *pipeline = nullptr;
    {
        std::lock_guard lock(m_lock);
        pipeline = m_pipeline.get();
    }
    if (pipeline)
        pipeline->cancel();
}
