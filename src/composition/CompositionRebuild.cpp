#include "composition/CompositionRebuild.h"

#include "composition/CompositionBuild.h"
#include "composition/CompositionBuildHost.h"
#include "composition/SelectionHandleLayer.h"
#include "composition/VideoCompositionController.h"
#include "model/PlaybackClock.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/MutableVideoCompositionInstruction.h"

#include <algorithm>
#include <cmath>

RebuildHost::~RebuildHost() = default;
CompositionBuildHost::~CompositionBuildHost() = default;
SelectionHandleLayer::~SelectionHandleLayer() = default;

namespace compositionrebuild {

const QString kIsValid = QStringLiteral("playerCurrentTimeIsValid");
const QString kLocked = QStringLiteral("playerCurrentTimeLocked");
const QString kIgnoreContext = QStringLiteral("playerCurrentTimeIgnoreContext");
const QString kFromDocument = QStringLiteral("playerCurrentTimeFromDocument");
const QString kDocumentValue = QStringLiteral("playerCurrentDocumentTimeValue");

double secondsOf(const MediaTime &time)
{
    return time.isNumeric() ? time.seconds() : 0.0;
}

void resetHandles(SelectionHandleLayer *layer)
{
    if (!layer)
        return;
    const Point zero{0, 0};
    layer->setMouseStartPoint(zero);
    layer->setMouseEndPoint(zero);
    layer->updateStartRectPosition(zero);
    layer->updateEndRectPosition(zero);
    layer->setNeedsDisplay();
}

void placeHandles(SelectionHandleLayer *layer, double startX, double endX)
{
    if (!layer)
        return;
    const Point start{startX, 0}, end{endX, 0};
    layer->setMouseStartPoint(start);
    layer->setMouseEndPoint(end);
    layer->updateEndRectPosition(end);
    layer->updateStartRectPosition(start);
    layer->setNeedsDisplay();
}

// The record with its four flags cleared, and marked as from the document when asked.
QVariantMap withFlagsCleared(QVariantMap record, bool fromDocument)
{
    record.insert(kIsValid, false);
    record.insert(kLocked, false);
    record.insert(kIgnoreContext, false);
    record.insert(kFromDocument, fromDocument);
    return record;
}

// Writes `record` into the clock's time record, one value at a time (a record made from the
// clock's own by the flags above, so every key of the clock's is among them).
void writeRecord(PlaybackClock &clock, const QVariantMap &record)
{
    for (auto it = record.cbegin(); it != record.cend(); ++it)
        clock.setPlayerCurrentTimeRecordValue(it.key(), it.value());
}

// A fraction of the composition's length; 0 without a length (never a NaN handle).
double fractionOf(double seconds, double length)
{
    return length > 0 && std::isfinite(seconds) ? seconds / length : 0.0;
}

// The first instruction of the video composition, editable; one is made when it has none.
MutableVideoCompositionInstructionRef firstInstructionOf(MutableVideoComposition &videoComposition)
{
    std::vector<VideoCompositionInstructionRef> instructions = videoComposition.instructions();
    if (!instructions.empty()) {
        if (auto mutableFirst = std::dynamic_pointer_cast<MutableVideoCompositionInstruction>(instructions.front()))
            return mutableFirst;
    }
    const MutableVideoCompositionInstructionRef first = MutableVideoCompositionInstruction::videoCompositionInstruction();
    if (!instructions.empty())
        first->setBackgroundColor(instructions.front()->backgroundColor());
    if (instructions.empty())
        instructions.push_back(first);
    else
        instructions.front() = first;
    videoComposition.setInstructions(instructions);
    return first;
}

} // namespace compositionrebuild

namespace CompositionRebuild {

void updateCompositionsWithNewAssetTracks(CompositionBuildHost &host)
{
    VideoCompositionController *clips = host.videoCompositionController();
    const std::shared_ptr<MutableVideoComposition> videoComposition = host.currentVideoComposition();
    if (!clips || !videoComposition)
        return;
    CompositionBuildInput input;
    input.clips = clips->videoImages();
    input.mainAudioTrackSampleRate = host.mainAudioTrackSampleRate();
    input.mainAudioTrackNumChannels = host.mainAudioTrackNumChannels();
    input.mainAudioTrackFormatID = host.mainAudioTrackFormatID();
    const QList<OSType> pixelFormats = host.pixelFormatType();
    input.pixelFormat = pixelFormats.isEmpty() ? kCVPixelFormatType_32BGRA : pixelFormats.first();
    input.needsConversionFromHDRTo8Bit = host.needsConversionFromHDRTo8Bit();
    input.needsProResCompositor = host.needsProResCompositor();
    input.installedCompositorClass = videoComposition->customVideoCompositorClass();
    input.currentVolume = host.currentVolume();
    input.layerContext = host.coreImageContext();
    input.setUpAudioTap = [&host](const MutableAudioMixInputParametersRef &parameters, const AudioTapSettings &tap) {
        host.setUpAudioTap(parameters, tap);
    };
    const CompositionBuildResult built = buildComposition(input);

    host.setVideoTrackID(built.videoTrackID);
    host.setAudioTrackID(built.audioTrackID);
    if (built.transitionVideoTrackID)
        host.setTransitionVideoTrackID(*built.transitionVideoTrackID);
    if (built.transitionAudioTrackID)
        host.setTransitionAudioTrackID(*built.transitionAudioTrackID);
    host.setAtLeastOneTrackWideColor(built.atLeastOneTrackWideColor);
    // New lists each build: the taps read the published snapshot, never these.
    host.setAudioTrackIDs(built.audioTrackIDs());
    host.setContextTimeRanges(built.contextTimeRanges());
    clips->publishTapState(built.tapState);
    host.publishTapBuild(built.tapState);

    std::vector<AudioMixInputParametersRef> parameters;
    for (const AudioTrackEntry &entry : built.audioTracks)
        parameters.push_back(entry.parameters);
    MutableAudioMixRef audioMix = host.currentAudioMix();
    if (!audioMix) {
        audioMix = MutableAudioMix::audioMix();
        host.setCurrentAudioMix(audioMix);
    }
    audioMix->setInputParameters(parameters);
    host.setCurrentComposition(built.composition);
    host.setPlayerAsset(built.playerAsset);
    videoComposition->setCustomVideoCompositorClass(built.compositorClass);
    const MutableVideoCompositionInstructionRef first = compositionrebuild::firstInstructionOf(*videoComposition);
    first->setTimeRange(built.instructionTimeRange);
    first->setLayerInstructions(built.layerInstructions());
}

void rearrangeCompositionWithNewAssetTracks(RebuildHost &host, PlaybackClock &clock)
{
    // 1, 2.
    host.updateCompositionsWithNewAssetTracks();
    if (host.needsToWaitForBlackFrames())
        return;
    // 3.
    compositionrebuild::resetHandles(host.framesStripOverlay());
    compositionrebuild::resetHandles(host.clipStripOverlay());
    // 4.
    host.updateVideoFilterTimeForNewAsset();
    host.updateThumbnails();
    // 5. The reload resumes at the player's time. A player beyond the new end (an edit that
    // shortened the movie under a playhead at its end) resumes at the new end, unless its
    // record is locked (a project's time stays honoured); left as it was, the reload took
    // no time from it and the playhead went to the start.
    const QVariantMap record = clock.playerCurrentTimeRecord();
    const double end = host.currentCompositionDuration();
    if (!(clock.playerCurrentTime() > end)) {
        compositionrebuild::writeRecord(clock, compositionrebuild::withFlagsCleared(record, false));
    } else if (!record.value(compositionrebuild::kLocked).toBool()) {
        QVariantMap atEnd = compositionrebuild::withFlagsCleared(record, true);
        atEnd.insert(compositionrebuild::kDocumentValue, std::isfinite(end) ? std::max(end, 0.0) : 0.0);
        compositionrebuild::writeRecord(clock, atEnd);
    }
    // 6.
    host.reloadPlayerViewWithStartTime(0.0, true);
}

void updateDocumentComposition(RebuildHost &host, PlaybackClock &clock)
{
    host.updateCompositionsWithNewAssetTracks();
    // The reader gave the clips their trims, speeds and transitions after the strip had drawn
    // them as they were made: the cells' lengths and the overlay's transition badges are
    // drawn again from the clips as they are now.
    if (SelectionHandleLayer *overlay = host.clipStripOverlay())
        overlay->setNeedsDisplay();
    compositionrebuild::writeRecord(clock, compositionrebuild::withFlagsCleared(clock.playerCurrentTimeRecord(), true));
    host.reloadPlayerViewWithStartTime(0.0, true);
}

void updateFramesLayerWithTimeRange(RebuildHost &host, const TimeRange &range)
{
    const double D = host.assetDuration();
    const double W = host.framesStripWidth();
    const double s = compositionrebuild::secondsOf(range.start);
    const double e = compositionrebuild::secondsOf(range.end());
    compositionrebuild::placeHandles(host.framesStripOverlay(), compositionrebuild::fractionOf(s, D) * W,
                                     compositionrebuild::fractionOf(e, D) * W);
}

void updateFramesMarkerLayerWithTimeRange(RebuildHost &host, const TimeRange &range)
{
    const double s = compositionrebuild::secondsOf(range.start);
    const double e = compositionrebuild::secondsOf(range.end());
    compositionrebuild::placeHandles(host.framesStripOverlay(), host.xInFramesViewForTime(s),
                                     host.xInFramesViewForTime(e));
}

} // namespace CompositionRebuild
