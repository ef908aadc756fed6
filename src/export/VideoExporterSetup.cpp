// The export's media objects: the video reader of the composition through its compositor,
// the writer with its inputs and its buffer pool, the audio reader of the mix, and the
// checks that keep a destination from being one of the export's own sources.
#include "export/VideoExporter.h"

#include "export/ExportWindow.h"

#include "audio/PlayerAudioTap.h"
#include "model/EffectChain.h"
#include "model/GLVideoCompositorTables.h"
#include "model/capabilities/MediaAssetFilter.h"
#include "platform/foundation/FileTags.h"
#include "platform/image/Color.h"
#include "platform/image/ColorSpace.h"
#include "platform/image/RenderContext.h"
#include "platform/media/AssetReader.h"
#include "platform/media/AssetReaderAudioMixOutput.h"
#include "platform/media/AssetReaderOutputSettings.h"
#include "platform/media/AssetReaderVideoCompositionOutput.h"
#include "platform/media/AssetWriter.h"
#include "platform/media/AssetWriterInput.h"
#include "platform/media/AssetWriterInputPixelBufferAdaptor.h"
#include "platform/media/AudioMixInputParameters.h"
#include "platform/media/FormatDescription.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableCompositionTrack.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/PixelBufferAttributes.h"
#include "platform/media/VideoCompositionInstruction.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <cmath>

namespace videoexportersetup {

// The file a path names, through links and "..": its device and inode. Nothing for a path
// where nothing stands.
std::optional<std::pair<dev_t, ino_t>> fileIdentity(const QString &path)
{
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return std::make_pair(info.st_dev, info.st_ino);
}

} // namespace videoexportersetup

using namespace videoexportersetup;

bool VideoExporter::destinationIsASource(const QString &destinationPath) const
{
    const auto destination = fileIdentity(destinationPath);
    if (!destination)
        return false;
    QList<QUrl> sources{m_source.assetURL};
    if (const auto composition = m_source.currentComposition) {
        for (const AssetTrackRef &track : composition->tracks())
            if (auto *compositionTrack = dynamic_cast<const CompositionTrack *>(track.get()))
                for (const CompositionTrackSegment &segment : compositionTrack->segments())
                    sources.append(segment.sourceURL());
    }
    for (const FilterEntryRef &entry : m_chain.entries())
        if (auto *media = entry ? dynamic_cast<const MediaAssetFilter *>(entry->filterObject.get()) : nullptr)
            sources.append(media->playerAssetURL());
    for (const QUrl &source : std::as_const(sources))
        if (source.isLocalFile() && fileIdentity(source.toLocalFile()) == destination)
            return true;
    return false;
}

bool VideoExporter::setupWritingVideoToPath(const QUrl &destination, const QUrl &source, const QStringList &tags)
{
    // Writing over a file the export reads from would destroy what it reads; the same file
    // reached by another path (a link, "..") counts as the same.
    if (!destination.isLocalFile() || destination.toLocalFile() == source.toLocalFile()
        || destinationIsASource(destination.toLocalFile()))
        return false;
    // Nothing is deleted here: the writer replaces the destination only with a completed
    // movie.
    m_outputVideoURL = destination;
    m_tags = tags;
    if (!m_source.playerAsset || !m_source.currentComposition)
        return false;
    const Size size = prepareAssetReaderForVideo();
    if (size == Size{})
        return false;
    if (!prepareAssetWriterVideoWithURL(destination))
        return false;
    if (!prepareAssetWriterInputVideoWithSize(size) || !prepareAssetWriterInputAudio())
        return false;
    if (!m_assetReaderVideo->startReading() || !m_assetWriter->startWriting())
        return false;
    // At speed 1 the file's timeline starts where the exported range does; at any other
    // speed the frames and the sound are timed from zero.
    const bool fromRangeStart = m_savingTimeRange.start > MediaTime::zero() && m_source.videoRate == 1.0;
    m_assetWriter->startSessionAtSourceTime(fromRangeStart ? m_savingTimeRange.start : MediaTime::zero());
    return true;
}

Size VideoExporter::prepareAssetReaderForVideo()
{
    const MutableCompositionRef &composition = m_source.currentComposition;
    // The reader reads a snapshot: the window's composition stays the window's.
    const CompositionRef snapshot = composition ? composition->copy() : nullptr;
    m_assetReaderVideo = snapshot ? AssetReader::assetReaderWithAsset(snapshot) : nullptr;
    if (!m_assetReaderVideo)
        return {};
    m_savingTimeRange = TimeRange::make(MediaTime::zero(), snapshot->duration());
    if (m_settings.saveWithCurrentTimeRange && m_source.stripSelection) {
        if (const std::optional<TimeRange> selected =
                ExportSettings::selectedRange(*m_source.stripSelection, m_source.videoTimeScale)) {
            m_savingTimeRange = *selected;
            m_assetReaderVideo->setTimeRange(m_savingTimeRange);
        }
    }
    const std::vector<AssetTrackRef> videoTracks = snapshot->tracksWithMediaType(MediaTypeVideo);
    if (videoTracks.empty())
        return {};
    m_currentSavingSize = ExportSettings::resizeVideoToSize(m_source.maxSavingSize, m_source.renderSize);
    m_compositionRate = m_source.customFrameRate && *m_source.customFrameRate > 0
                            ? *m_source.customFrameRate
                            : double(videoTracks.front()->nominalFrameRate());

    QVariantMap settings{{QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey), exportPixelFormats()},
                         {QString::fromLatin1(kCVPixelBufferWidthKey), int(m_currentSavingSize.width)},
                         {QString::fromLatin1(kCVPixelBufferHeightKey), int(m_currentSavingSize.height)},
                         {QString::fromLatin1(kCVPixelBufferMetalCompatibilityKey), true},
                         {QString::fromLatin1(kCVPixelBufferIOSurfacePropertiesKey), QVariantMap()}};
    if (m_source.colorProperties)
        settings.insert(VideoColorPropertiesKey, *m_source.colorProperties);
    else
        settings.insert(VideoAllowWideColorKey, true);
    const auto output = AssetReaderVideoCompositionOutput::assetReaderVideoCompositionOutputWithVideoTracks(
        videoTracks, settings);
    if (!output || !m_source.currentVideoComposition)
        return {};
    output->setVideoComposition(m_source.currentVideoComposition);

    // The compositor draws the transitions from the composition's own tables, with the
    // export's context and the project's background.
    verifyCoreImageGLContext();
    if (auto *compositor = dynamic_cast<GLVideoCompositorTables *>(output->customVideoCompositor().get())) {
        const auto &instructions = m_source.currentVideoComposition->instructions();
        const auto layers = instructions.empty() ? std::vector<VideoCompositionLayerInstructionRef>()
                                                 : instructions.front()->layerInstructions();
        auto *tables = layers.size() > 1 ? dynamic_cast<GLVideoLayerInstructionTables *>(layers.at(1).get()) : nullptr;
        compositor->setTransitionTableSlot(tables ? tables->transitionTableSlot() : std::make_shared<TransitionTableSlot>());
        compositor->setLayerContext(m_source.coreImageContext);
        if (m_source.backgroundColor) {
            const QColor rgb = m_source.backgroundColor->toRgb();
            compositor->setBackgroundColor(Color(rgb.redF(), rgb.greenF(), rgb.blueF(), 1.0));
        }
    }
    output->setAlwaysCopiesSampleData(false);
    if (!m_assetReaderVideo->canAddOutput(output))
        return {};
    m_assetReaderVideo->addOutput(output);
    return m_source.renderSize;
}

QVariantList VideoExporter::exportPixelFormats() const
{
    const OSType working = m_source.pixelFormatType.value(0, kCVPixelFormatType_32BGRA);
    const quint64 codec = m_settings.writtenCodecType(AssetWriter::availableVideoCodecs());
    const bool eightBitWorking = working == kCVPixelFormatType_32BGRA
                                 || working == kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange
                                 || working == kCVPixelFormatType_420YpCbCr8BiPlanarFullRange;
    const bool deepWorking = working == kCVPixelFormatType_64RGBAHalf || working == kCVPixelFormatType_128RGBAFloat;
    auto one = [](OSType format) { return QVariantList{QVariant::fromValue(qulonglong(format))}; };
    // An 8-bit working format written by an 8-bit 4:2:0 encoder (H.264, HEVC) travels as
    // the encoder's own Y'CbCr from the decoder to the encoder: the reader hands the decoded
    // pictures on as they are, the chain reads and writes them in that form, and no frame is
    // converted to BGRA and back on the way.
    if (working == kCVPixelFormatType_32BGRA && (codec == ExportSettings::H264 || codec == ExportSettings::HEVC))
        return one(kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange);
    // Where the movie keeps more than the working format holds, the effects see what the
    // sources have: HEVC Main10 keeps ten bits (10-bit 4:2:0 holds them), ProRes ten bits
    // and 4:2:2 chroma (half-float RGBA holds both; the 4:2:0 formats would halve its
    // chroma). Sources of eight bits lose nothing in the working format.
    if (sourcesAreDeeperThan8Bits()) {
        if (codec == ExportSettings::HEVCMain10 && eightBitWorking)
            return one(kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange);
        if (codec == ExportSettings::ProRes422HQ && !deepWorking)
            return one(kCVPixelFormatType_64RGBAHalf);
    }
    QVariantList formats;
    for (const OSType format : m_source.pixelFormatType)
        formats.append(QVariant::fromValue(qulonglong(format)));
    return formats;
}

bool VideoExporter::sourcesAreDeeperThan8Bits() const
{
    const MutableCompositionRef &composition = m_source.currentComposition;
    if (!composition)
        return false;
    for (const auto &track : composition->tracksWithMediaType(MediaTypeVideo))
        for (const FormatDescriptionRef &description : track->formatDescriptions())
            if (description
                && description->extension(QString::fromLatin1(kFormatDescriptionExtension_BitsPerComponent)).toInt() > 8)
                return true;
    return false;
}

bool VideoExporter::prepareAssetWriterVideoWithURL(const QUrl &url)
{
    m_assetWriter = AssetWriter::assetWriterWithURL(url, ExportSettings::fileTypeForURL(url));
    return bool(m_assetWriter);
}

bool VideoExporter::prepareAssetWriterInputVideoWithSize(const Size &size)
{
    ExportSettings::VideoFacts facts;
    facts.compositionRate = m_compositionRate;
    facts.estimatedDataRate = m_source.estimatedDataRate;
    facts.colorProperties = m_source.colorProperties;
    facts.videoBaseColorPrimaries = m_source.videoBaseColorPrimaries;
    facts.videoBaseTransferFunction = m_source.videoBaseTransferFunction;
    verifyCoreImageGLContext();
    facts.workingColours =
        ExportSettings::videoTagsOfWorkingSpace(m_source.coreImageContext->workingColorSpace().get());
    facts.availableCodecs = AssetWriter::availableVideoCodecs();
    const QVariantMap settings = m_settings.videoOutputSettings(size, m_source.maxSavingSize, facts);
    m_assetWriterInputVideo = AssetWriterInput::assetWriterInputWithMediaType(MediaTypeVideo, settings);
    if (!m_assetWriterInputVideo)
        return false;
    m_assetWriterInputVideo->setExpectsMediaDataInRealTime(false);
    m_assetWriterInputVideo->setExpectedSourceFrameRate(m_compositionRate);

    // The pool's buffers have the encoder's size (odd sides rounded down to even), so that
    // the frame step's one scaling is the only one.
    const Size out = m_settings.outputSize(size, m_source.maxSavingSize);
    const int poolWidth = int(std::trunc(out.width)) & ~1, poolHeight = int(std::trunc(out.height)) & ~1;
    QVariantMap attributes{{QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey), exportPixelFormats()},
                           {QString::fromLatin1(kCVPixelBufferWidthKey), poolWidth},
                           {QString::fromLatin1(kCVPixelBufferHeightKey), poolHeight},
                           {QString::fromLatin1(kCVPixelBufferMetalCompatibilityKey), true},
                           {QString::fromLatin1(kCVPixelBufferIOSurfacePropertiesKey), QVariantMap()}};
    if (m_source.colorProperties)
        attributes.insert(VideoColorPropertiesKey, *m_source.colorProperties);
    m_assetWriterPixelBuffer =
        AssetWriterInputPixelBufferAdaptor::assetWriterInputPixelBufferAdaptorWithAssetWriterInput(
            m_assetWriterInputVideo, attributes);
    if (!m_assetWriterPixelBuffer || !m_assetWriter->canAddInput(m_assetWriterInputVideo))
        return false;
    return m_assetWriter->addInput(m_assetWriterInputVideo);
}

bool VideoExporter::prepareAssetWriterInputAudio()
{
    m_assetWriterInputAudio = AssetWriterInput::assetWriterInputWithMediaType(
        MediaTypeAudio, m_settings.audioOutputSettings(m_source.mainAudioTrackSampleRate));
    if (!m_assetWriterInputAudio)
        return false;
    m_assetWriterInputAudio->setExpectsMediaDataInRealTime(false);
    if (!m_assetWriter->canAddInput(m_assetWriterInputAudio))
        return false;
    return m_assetWriter->addInput(m_assetWriterInputAudio);
}

bool VideoExporter::prepareAssetReaderForAudio()
{
    const MutableCompositionRef source = m_modifiedComposition ? m_modifiedComposition : m_source.currentComposition;
    if (!source || source->tracksWithMediaType(MediaTypeAudio).empty())
        return false;
    const double rate = m_source.videoRate;
    const double sampleRate = m_source.mainAudioTrackSampleRate > 0 ? m_source.mainAudioTrackSampleRate : 44100.0;
    const QVariantMap settings{{FormatIDKey, QVariant::fromValue(qulonglong(kAudioFormatLinearPCM))},
                               {SampleRateKey, double(float(sampleRate))},
                               {NumberOfChannelsKey, 2},
                               {ChannelLayoutKey, audioChannelLayoutData(kAudioChannelLayoutTag_Stereo)},
                               {LinearPCMBitDepthKey, 32},
                               {LinearPCMIsFloatKey, true},
                               {LinearPCMIsNonInterleaved, true},
                               {LinearPCMIsBigEndianKey, false}};

    // At another speed the sound is read from a copy whose audio tracks last 1 / speed as
    // long, and the player taps compare their ranges at that scale.
    MutableCompositionRef read = source;
    if (rate != 1.0) {
        read = source->mutableCopy();
        for (const auto &parameters : m_source.audioTrackParameters) {
            if (!parameters)
                continue;
            const MutableCompositionTrackRef track = read->trackWithTrackID(parameters->trackID());
            if (track && track->timeRange().start.isValid()) {
                const MediaTime duration = track->timeRange().duration;
                track->scaleTimeRange(TimeRange::make(MediaTime::zero(), duration),
                                      MediaTime::make(int64_t(double(duration.value) / rate), duration.timescale));
            }
            if (PlayerAudioTap::Context *context = PlayerAudioTap::context(parameters->audioTapProcessor()))
                context->timeFactor.store(1.0 / rate);
        }
    }
    const CompositionRef snapshot = read->copy();
    const auto output = AssetReaderAudioMixOutput::assetReaderAudioMixOutputWithAudioTracks(
        snapshot->tracksWithMediaType(MediaTypeAudio), settings);
    if (!output)
        return false;
    // The same taps as the preview's: volume, muted ranges, cross-fades and the effects'.
    auto mix = MutableAudioMix::audioMix();
    if (m_source.currentAudioMix) {
        std::vector<AudioMixInputParametersRef> copies;
        for (const AudioMixInputParametersRef &parameters : m_source.currentAudioMix->inputParameters())
            if (parameters)
                copies.push_back(parameters->copy());
        mix->setInputParameters(copies);
    }
    output->setAudioMix(mix);
    output->setAudioTimePitchAlgorithm(QStringLiteral("Spectral"));
    output->setAlwaysCopiesSampleData(false);
    m_assetReaderAudio = AssetReader::assetReaderWithAsset(snapshot);
    if (!m_assetReaderAudio)
        return false;
    // The mix lasts as long as its composition, whose video keeps its length in the scaled
    // copy: the sound is read for the exported range at the export's speed, no further.
    TimeRange range = m_settings.saveWithCurrentTimeRange ? m_savingTimeRange
                                                          : TimeRange::make(MediaTime::zero(), source->duration());
    if (rate != 1.0)
        range = TimeRange::make(MediaTime::makeWithSeconds(range.start.seconds() / rate, m_source.videoTimeScale),
                                MediaTime::makeWithSeconds(range.duration.seconds() / rate, m_source.videoTimeScale));
    if (m_settings.saveWithCurrentTimeRange || rate != 1.0)
        m_assetReaderAudio->setTimeRange(range);
    if (!m_assetReaderAudio->canAddOutput(output))
        return false;
    m_assetReaderAudio->addOutput(output);
    return true;
}

SampleBufferRef VideoExporter::getNewSampleBufferVideo()
{
    const auto reader = m_assetReaderVideo;
    if (!reader || reader->outputs().empty())
        return nullptr;
    return reader->outputs().front()->copyNextSampleBuffer();
}

SampleBufferRef VideoExporter::getNewSampleBufferAudio()
{
    const auto reader = m_assetReaderAudio;
    if (!reader || reader->outputs().empty())
        return nullptr;
    return reader->outputs().front()->copyNextSampleBuffer();
}

void VideoExporter::verifyCoreImageGLContext()
{
    if (!m_source.coreImageContext)
        m_source.coreImageContext = std::make_shared<RenderContext>();
}
