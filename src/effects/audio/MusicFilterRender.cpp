// The music effect in an export: its music rendered beforehand through its own tap into a
// temporary AAC file when the export cannot play it live as it sounds in the preview, and the
// export's composition given a track of that file in place of the live one.
#include "effects/audio/MusicFilter.h"

#include "platform/foundation/AppFolders.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetReader.h"
#include "platform/media/AssetReaderAudioMixOutput.h"
#include "platform/media/AssetReaderOutputSettings.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/AssetWriter.h"
#include "platform/media/AssetWriterInput.h"
#include "platform/media/MediaFormat.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableCompositionTrack.h"
#include "platform/media/SampleBuffer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace musicfilterrender {

constexpr double kRenderBitRate = 320000;

QVariantMap linearPCMSettings(double rate)
{
    return {{FormatIDKey, kAudioFormatLinearPCM},
            {LinearPCMBitDepthKey, 32},
            {LinearPCMIsFloatKey, true},
            {LinearPCMIsNonInterleaved, true},
            {LinearPCMIsBigEndianKey, false},
            {NumberOfChannelsKey, 2},
            {ChannelLayoutKey, audioChannelLayoutData(kAudioChannelLayoutTag_Stereo)},
            {SampleRateKey, rate}};
}

QVariantMap aacSettings(double rate)
{
    return {{FormatIDKey, kAudioFormatMPEG4AAC},
            {NumberOfChannelsKey, 2},
            {SampleRateKey, rate},
            {ChannelLayoutKey, audioChannelLayoutData(kAudioChannelLayoutTag_Stereo)},
            {EncoderBitRateKey, kRenderBitRate}};
}

// The tap back to playing after a rendering: all of its stages, the repeat limit as it was.
// The tap outlives a released effect while copies of its parameters hold it.
void restorePlaying(const AudioProcessingTapRef &tap, double ratio)
{
    if (EffectAudioTap::Context *c = EffectAudioTap::context(tap)) {
        c->renderingTreatments.store(false, std::memory_order_relaxed);
        c->trackDurationRatio.store(ratio, std::memory_order_relaxed);
    }
}

// The file of a new rendering, reserved by creating it: the writer puts the file in place
// only when it finishes, so two renderings of one music started together would otherwise
// choose the same name. Empty when no name could be taken.
QString reserveConvertedFile(const QUrl &music)
{
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString path = MusicFilter::convertedFilePath(music);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        if (!QFileInfo(path).isFile())
            return QString(); // a folder or an unwritable place: no rendering
    }
    return QString();
}

} // namespace musicfilterrender

void MusicFilter::updateContextScaleFactor()
{
    if (m_trackID == -1)
        return;
    for (const AudioMixInputParametersRef &parameters : allAudioMixParameters()) {
        if (EffectAudioTap::Context *c = EffectAudioTap::context(parameters->audioTapProcessor()))
            c->audioScaleFactor.store(m_audioScaleFactor, std::memory_order_relaxed);
    }
}

bool MusicFilter::needsRendering() const
{
    if (input("inputSpeed") != 1.0f)
        return true;
    const bool standardRates = m_audioTrackSampleRate == m_mainAudioTrackSampleRate && m_audioTrackSampleRate == 44100.0;
    const bool neutral = input("inputPitch") == 1.0f && input("inputReverbWetDryMix") == 0.0f
                         && input("inputLowShelfGain") == 0.0f && input("inputBandPassCenterFrequency") == 11025.0f
                         && input("inputBandPassBandwidth") == 11025.0f;
    return !(standardRates || neutral);
}

QString MusicFilter::convertedFilePath(const QUrl &music)
{
    const QDir folder(AppFolders::convertedFilesPath());
    const QString base = music.isLocalFile() ? QFileInfo(music.toLocalFile()).completeBaseName() : QStringLiteral("audio");
    QString path = folder.filePath(base + QStringLiteral(".m4a"));
    for (long n = 2; QFileInfo(path).isFile(); ++n)
        path = folder.filePath(QStringLiteral("%1 %2.m4a").arg(base).arg(n));
    return path;
}

QUrl MusicFilter::temporaryAssetURL() const
{
    return m_filterParameters ? m_filterParameters->temporaryAssetURL : QUrl();
}

bool MusicFilter::createAudioAssetWithAudioFiltersAndSignalGroup(const DispatchGroupRef &group)
{
    using namespace musicfilterrender;
    if (!group || !m_playerAsset || !m_audioTrack || m_trackID == -1 || !needsRendering())
        return false;
    const AudioMixInputParametersRef parameters = audioMixParameters();
    const AudioProcessingTapRef tap = parameters ? parameters->audioTapProcessor() : nullptr;
    EffectAudioTap::Context *c = EffectAudioTap::context(tap);
    if (!c)
        return false;

    // The music file alone, read through the effect's own tap.
    const double rate = m_audioTrackSampleRate > 0 ? m_audioTrackSampleRate : 44100.0;
    const AssetReaderRef reader = AssetReader::assetReaderWithAsset(m_playerAsset);
    const MutableAudioMixInputParametersRef renderParameters =
        MutableAudioMixInputParameters::audioMixInputParametersWithTrack(m_audioTrack);
    renderParameters->setTrackID(m_audioTrack->trackID());
    renderParameters->setAudioTapProcessor(tap);
    const MutableAudioMixRef mix = MutableAudioMix::audioMix();
    mix->setInputParameters({renderParameters});
    const AssetReaderAudioMixOutputRef output =
        AssetReaderAudioMixOutput::assetReaderAudioMixOutputWithAudioTracks({m_audioTrack}, linearPCMSettings(rate));
    if (!reader || !output || !reader->canAddOutput(output))
        return false;
    output->setAudioMix(mix);
    reader->addOutput(output);

    const QString path = reserveConvertedFile(m_playerAsset->URL());
    if (path.isEmpty())
        return false;
    const QUrl url = QUrl::fromLocalFile(path);
    const AssetWriterRef writer = AssetWriter::assetWriterWithURL(url, FileTypeM4A);
    const AssetWriterInputRef writerInput = AssetWriterInput::assetWriterInputWithMediaType(MediaTypeAudio, aacSettings(rate));
    if (!writer || !writerInput || !writer->canAddInput(writerInput)) {
        QFile::remove(path);
        return false;
    }
    writerInput->setExpectsMediaDataInRealTime(false);
    writer->addInput(writerInput);

    // While rendering, the tap applies the treatments only and plays the whole file.
    const double ratio = c->trackDurationRatio.load(std::memory_order_relaxed);
    c->trackDurationRatio.store(1.0, std::memory_order_relaxed);
    c->renderingTreatments.store(true, std::memory_order_relaxed);
    if (!reader->startReading()) {
        restorePlaying(tap, ratio);
        QFile::remove(path);
        return false;
    }
    if (!writer->startWriting()) {
        if (reader->status() == AssetReader::Status::Reading)
            reader->cancelReading();
        restorePlaying(tap, ratio);
        QFile::remove(path);
        return false;
    }
    writer->startSessionAtSourceTime(MediaTime::zero());

    const QPointer<MusicFilter> self(this);
    const DispatchQueueRef queue = DispatchQueue::create(
        QStringLiteral("%1 rw audio serialization queue").arg(m_playerAsset->URL().fileName()));
    group->enter();
    auto ended = std::make_shared<bool>(false);
    writerInput->requestMediaDataWhenReadyOnQueue(queue, [=] {
        // musicRenderPumpBlock
        while (!*ended && writerInput->isReadyForMoreMediaData()) {
            const SampleBufferRef buffer = output->copyNextSampleBuffer();
            if (!buffer) {
                *ended = true;
                break;
            }
            writerInput->appendSampleBuffer(buffer);
        }
        if (!*ended)
            return;
        writerInput->markAsFinished();
        if (reader->status() == AssetReader::Status::Reading)
            reader->cancelReading();
        // musicRenderFinishedBlock: the file counts only when it was written completely; the
        // group is left in every case, on the main thread, where the snapshot lives.
        writer->finishWritingWithCompletionHandler([=] {
            const bool written = writer->status() == AssetWriter::Status::Completed;
            dispatchAsyncMain([=] {
                restorePlaying(tap, ratio);
                if (self && written && self->m_filterParameters)
                    self->m_filterParameters->temporaryAssetURL = url;
                else
                    QFile::remove(url.toLocalFile()); // the reservation, or a file no one will play
                group->leave();
            });
        });
    });
    return true;
}

std::shared_ptr<MutableComposition>
MusicFilter::updateContextStateWithNewAsset(const std::shared_ptr<Asset> &asset,
                                            const std::shared_ptr<MutableComposition> &composition)
{
    if (!m_filterParameters || m_filterParameters->temporaryAssetURL.isEmpty() || m_trackID == -1 || !asset)
        return nullptr;
    const auto current = currentComposition();
    const MutableCompositionRef base = composition ? composition : current;
    if (!base)
        return nullptr;
    const MutableCompositionRef m = base->mutableCopy();
    const MutableCompositionTrackRef live = m->trackWithTrackID(m_trackID);
    if (!live)
        return nullptr;
    m->removeTrack(live);
    MediaTime start, end;
    if (!compositionRange(&start, &end) || end < MediaTime::zero())
        return nullptr;
    const auto all = allAudioMixParameters();
    for (const AudioMixInputParametersRef &parameters : all) {
        EffectAudioTap::Context *c = EffectAudioTap::context(parameters->audioTapProcessor());
        if (!c)
            return nullptr;
        // The file carries the shelf, the pitch and the reverb; the band pass still acts.
        c->enabled[EffectAudioTap::TimePitch].store(false, std::memory_order_relaxed);
        c->enabled[EffectAudioTap::Reverb].store(false, std::memory_order_relaxed);
        c->enabled[EffectAudioTap::LowShelf].store(false, std::memory_order_relaxed);
        c->trackDurationRatio.store(m_filterParameters->contextTrackDurationRatio, std::memory_order_relaxed);
    }
    const MutableCompositionTrackRef track = layPlays(*m, asset);
    if (!track)
        return nullptr;
    for (const AudioMixInputParametersRef &parameters : all) {
        if (const auto editable = std::dynamic_pointer_cast<MutableAudioMixInputParameters>(parameters))
            editable->setTrackID(track->trackID());
    }
    m_filterParameters->temporaryTrackID = track->trackID();
    return m;
}
