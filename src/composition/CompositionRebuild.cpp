#include "composition/CompositionRebuild.h"

#include "composition/CompositionBuild.h"
#include "composition/CompositionPlayer.h"
#include "composition/ImageBrowserView.h"
#include "composition/SelectionHandleOverlay.h"
#include "composition/SelectionHandleLayer.h"
#include "composition/VideoCompositionController.h"
#include "composition/VideoCompositionForegroundLayer.h"
#include "model/PlaybackClock.h"
#include "model/PlaybackTransport.h"
#include "platform/foundation/Dispatch.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/MutableVideoCompositionInstruction.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

CompositionPlayer::~CompositionPlayer() = default;
SelectionHandleLayer::~SelectionHandleLayer() = default;

void SelectionHandleLayer::placeHandles(double startX, double endX)
{
    const Point start{startX, 0}, end{endX, 0};
    setMouseStartPoint(start);
    setMouseEndPoint(end);
    updateEndRectPosition(end);
    updateStartRectPosition(start);
    setNeedsDisplay();
}

namespace compositionrebuild {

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

// The record with its four flags cleared, and marked as from the document when asked.
PlayerTimeRecord withFlagsCleared(PlayerTimeRecord record, bool fromDocument)
{
    record.timeIsValid = false;
    record.timeLocked = false;
    record.timeIgnoreContext = false;
    record.timeFromDocument = fromDocument;
    return record;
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

SelectionHandleLayer *overlayOf(const ImageBrowserView *strip)
{
    return strip ? strip->overlay() : nullptr;
}

SelectionHandleLayer *clipStripOverlay(const VideoCompositionController *clips)
{
    return clips ? clips->foregroundLayer() : nullptr;
}

// The frames strip's width: its columns times the cell width with the spacing; 0 without it.
double framesStripWidth(const ImageBrowserView *strip)
{
    return strip ? double(strip->numberOfColumns()) * strip->pitch() : 0.0;
}

} // namespace compositionrebuild

CompositionRebuild::CompositionRebuild(CompositionRebuildViews views, PlaybackClock &clock, PlaybackTransport &transport,
                                       CompositionPlayer &player)
    : m_views(std::move(views)), m_clock(clock), m_transport(transport), m_player(player)
{
}

VideoCompositionController *CompositionRebuild::clips() const
{
    return m_views.clips ? m_views.clips() : nullptr;
}

const ImageBrowserView *CompositionRebuild::framesStrip() const
{
    return qobject_cast<const ImageBrowserView *>(m_views.framesStrip ? m_views.framesStrip() : nullptr);
}

CompositionRebuild::~CompositionRebuild() = default;

void CompositionRebuild::updateCompositionsWithNewAssetTracks()
{
    VideoCompositionController *clips = this->clips();
    const std::shared_ptr<MutableVideoComposition> videoComposition = m_player.currentVideoComposition();
    if (!clips || !videoComposition)
        return;
    CompositionBuildInput input = m_player.buildInput();
    input.clips = clips->videoImages();
    input.installedCompositorClass = videoComposition->customVideoCompositorClass();
    ++m_builds;
    publishBuild(buildComposition(input));
}

void CompositionRebuild::publishBuild(const CompositionBuildResult &built)
{
    VideoCompositionController *clips = this->clips();
    const std::shared_ptr<MutableVideoComposition> videoComposition = m_player.currentVideoComposition();
    if (!clips || !videoComposition)
        return;
    clips->publishTapState(built.tapState);
    m_player.keepBuild(built);

    std::vector<AudioMixInputParametersRef> parameters;
    for (const AudioTrackEntry &entry : built.audioTracks)
        parameters.push_back(entry.parameters);
    MutableAudioMixRef audioMix = m_player.currentAudioMix();
    if (!audioMix) {
        audioMix = MutableAudioMix::audioMix();
        m_player.setCurrentAudioMix(audioMix);
    }
    audioMix->setInputParameters(parameters);
    videoComposition->setCustomVideoCompositorClass(built.compositorClass);
    const MutableVideoCompositionInstructionRef first = compositionrebuild::firstInstructionOf(*videoComposition);
    first->setTimeRange(built.instructionTimeRange);
    first->setLayerInstructions(built.layerInstructions());
}

void CompositionRebuild::rearrangeCompositionWithNewAssetTracks()
{
    // 1, 2.
    updateCompositionsWithNewAssetTracks();
    const VideoCompositionController *clips = this->clips();
    if (clips && clips->clipList().needsToWaitForBlackFrames())
        return;
    // 3.
    compositionrebuild::resetHandles(compositionrebuild::overlayOf(framesStrip()));
    compositionrebuild::resetHandles(compositionrebuild::clipStripOverlay(clips));
    // 4.
    emit compositionRearranged();
    // 5. The reload resumes at the player's time. A player beyond the new end (an edit that
    // shortened the movie under a playhead at its end) resumes at the new end, unless its
    // record is locked (a project's time stays honoured); left as it was, the reload took
    // no time from it and the playhead went to the start.
    const PlayerTimeRecord record = m_clock.playerCurrentTimeRecord();
    const double end = m_transport.compositionDuration();
    if (!(m_clock.playerCurrentTime() > end)) {
        m_clock.setPlayerCurrentTimeRecord(compositionrebuild::withFlagsCleared(record, false));
    } else if (!record.timeLocked) {
        PlayerTimeRecord atEnd = compositionrebuild::withFlagsCleared(record, true);
        atEnd.documentTimeValue = std::isfinite(end) ? std::max(end, 0.0) : 0.0;
        m_clock.setPlayerCurrentTimeRecord(atEnd);
    }
    // 6.
    m_player.reloadPlayerViewWithStartTime(0.0, true);
}

void CompositionRebuild::updateDocumentComposition()
{
    updateCompositionsWithNewAssetTracks();
    finishDocumentComposition();
}

// A build made apart while its clips' facts are gathered: a slice of them on each turn of the
// event loop, on the list as it was when the build was asked for.
struct CompositionRebuild::ApartBuild
{
    // How long one slice may keep the window from answering: a hundred thousand clips took
    // over 100 ms in one go, their records scattered through the memory.
    static constexpr qint64 sliceMilliseconds = 20;
    std::shared_ptr<CompositionBuildInput> input;
    QList<VideoImageRef> clips;
    qsizetype next = 0;
    std::vector<ClipBuildFacts> facts;
    quint64 build = 0;
    std::function<void()> done;
};

void CompositionRebuild::updateDocumentCompositionApart(std::function<void()> done)
{
    VideoCompositionController *clips = this->clips();
    const std::shared_ptr<MutableVideoComposition> videoComposition = m_player.currentVideoComposition();
    if (!clips || !videoComposition) {
        updateDocumentComposition();
        if (done)
            done();
        return;
    }
    // Everything the build reads is taken here, on the main thread; the queue touches no clip
    // and nothing of the window, and the result comes back whole.
    auto apart = std::make_shared<ApartBuild>();
    apart->input = std::make_shared<CompositionBuildInput>(m_player.buildInput());
    apart->input->installedCompositorClass = videoComposition->customVideoCompositorClass();
    apart->clips = clips->videoImages();
    apart->facts.reserve(size_t(apart->clips.size()));
    apart->build = ++m_builds;
    apart->done = std::move(done);
    gatherClipFacts(apart);
}

void CompositionRebuild::gatherClipFacts(const std::shared_ptr<ApartBuild> &apart)
{
    // A build made on the window's clips meanwhile (an edit) stands.
    if (m_builds != apart->build) {
        if (auto done = std::exchange(apart->done, nullptr))
            done();
        return;
    }
    QElapsedTimer slice;
    slice.start();
    while (apart->next < apart->clips.size()) {
        if (const VideoImageRef &clip = apart->clips.at(apart->next++))
            apart->facts.push_back(ClipBuildFacts::of(clip));
        if (apart->next % 256 == 0 && apart->next < apart->clips.size()
            && slice.elapsed() >= ApartBuild::sliceMilliseconds) {
            // A timer rather than a posted call: the window's input and timers are served
            // between two slices.
            QTimer::singleShot(1, this, [this, apart] { gatherClipFacts(apart); });
            return;
        }
    }
    if (!m_buildQueue)
        m_buildQueue = DispatchQueue::create(QStringLiteral("composition build queue"));
    QPointer<CompositionRebuild> self(this);
    m_buildQueue->async([self, input = apart->input, facts = std::move(apart->facts), build = apart->build,
                         done = std::exchange(apart->done, nullptr)]() mutable {
        auto built = std::make_shared<CompositionBuildResult>(buildCompositionApart(*input, std::move(facts)));
        // The completion, the input and the result go to the main thread whole, so that what
        // they hold last (clips, the load) is let go there.
        dispatchAsyncMain([self, input = std::move(input), built = std::move(built), build, done = std::move(done)] {
            if (!self)
                return;
            if (self->m_builds == build) {
                built->adopt(input->setUpAudioTap);
                self->publishBuild(*built);
                self->finishDocumentComposition();
            }
            if (done)
                done();
        });
    });
}

void CompositionRebuild::finishDocumentComposition()
{
    // The reader gave the clips their trims, speeds and transitions after the strip had drawn
    // them as they were made: the cells' lengths and the overlay's transition badges are
    // drawn again from the clips as they are now.
    if (SelectionHandleLayer *overlay = compositionrebuild::clipStripOverlay(clips()))
        overlay->setNeedsDisplay();
    m_clock.setPlayerCurrentTimeRecord(compositionrebuild::withFlagsCleared(m_clock.playerCurrentTimeRecord(), true));
    // The reload pauses the player. One playing here was started while the project opened
    // (play pressed before its clips were in): it goes on playing the project, from its
    // saved time, where the reload took the play back without a word.
    const bool playing = m_clock.isPlaying();
    m_player.reloadPlayerViewWithStartTime(0.0, true);
    if (playing)
        m_clock.play();
}

void CompositionRebuild::updateFramesLayerWithTimeRange(const TimeRange &range)
{
    const double D = m_clock.assetDuration();
    const double W = compositionrebuild::framesStripWidth(framesStrip());
    const double s = compositionrebuild::secondsOf(range.start);
    const double e = compositionrebuild::secondsOf(range.end());
    placeFramesHandles(compositionrebuild::fractionOf(s, D) * W, compositionrebuild::fractionOf(e, D) * W);
}

void CompositionRebuild::placeFramesHandles(double startX, double endX)
{
    if (SelectionHandleLayer *overlay = compositionrebuild::overlayOf(framesStrip()))
        overlay->placeHandles(startX, endX);
}
