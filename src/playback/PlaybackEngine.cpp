#include "playback/PlaybackEngine.h"

#include "platform/image/ColorSpace.h"
#include "platform/image/Detector.h"
#include "platform/image/Filter.h"
#include "platform/image/PixelBufferPool.h"
#include "platform/image/RenderContext.h"
#include "platform/media/FormatDescription.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItemVideoOutput.h"
#include "playback/PlaybackWindow.h"
#include "playback/PreviewSource.h"

namespace playbackengine {

// The window of an engine made without one: it takes no part in the seeks.
class PlayerOnlyWindow : public PlaybackWindow
{
public:
    void updateLabelsTimeWithCurrentTime(const MediaTime &) override {}
    void takeTimelineMouseSeekTime(double) override {}
    void moveVideoSliderTo(double) override {}
    void updateTimelineCursorWithTime(double) override {}
    bool outputChangesAreIgnored() const override { return false; }
};

// The source of an engine that plays from its own player: the player's state and its
// item's video output.
class PlayerSource : public PreviewSource
{
public:
    explicit PlayerSource(PlaybackEngine &engine) : m_engine(engine) {}

    bool playerItemIsReadyToPlay() const override { return m_engine.playerItemIsReadyToPlay(); }
    double playerCurrentTime() const override { return m_engine.playerCurrentTime(); }
    // Any rate but 0 counts, so a rewind at -2 is playing too.
    bool isPlaying() const override { return m_engine.playerRate() != 0.0; }
    // The pull interface of the player item's video output: false, null and nothing without one.
    bool outputHasNewPixelBufferForItemTime(const MediaTime &time) override
    {
        // Looked up on each call, because updatePlayerItemOutput swaps in a new output and a kept
        // one would go on pulling from the old.
        const auto &output = m_engine.playerState().output;
        return output && output->hasNewPixelBufferForItemTime(time);
    }
    PixelBufferRef outputCopyPixelBufferForItemTime(const MediaTime &time) override
    {
        const auto &output = m_engine.playerState().output;
        return output ? output->copyPixelBufferForItemTime(time) : PixelBufferRef();
    }
    void outputRequestNotificationOfMediaDataChange(double advanceInterval) override
    {
        // Without an output the request is dropped, not kept for the next one.
        if (const auto &output = m_engine.playerState().output)
            output->requestNotificationOfMediaDataChangeWithAdvanceInterval(advanceInterval);
    }

private:
    // The engine owns this source, so the reference stays valid for the source's whole life.
    PlaybackEngine &m_engine;
};

} // namespace playbackengine

PlaybackEngine::PlaybackEngine(const PlaybackCollaborators &with, EffectChain *chain, QObject *parent)
    : QObject(parent), m_with(with)
{
    if (!m_with.source)
        m_with.source = &playerSource();
    if (!m_with.window) {
        m_playerOnlyWindow = std::make_unique<playbackengine::PlayerOnlyWindow>();
        m_with.window = m_playerOnlyWindow.get();
    }
    followChain(chain);
}

PreviewSource &PlaybackEngine::playerSource()
{
    // Kept once made, even if another source is in use, so the returned reference holds until the
    // engine goes.
    if (!m_playerSource)
        m_playerSource = std::make_unique<playbackengine::PlayerSource>(*this);
    return *m_playerSource;
}

void PlaybackEngine::followChain(EffectChain *chain)
{
    // A pointer to the chain's own entries, not a copy.
    m_chain = chain ? &chain->objectValues() : nullptr;
    if (chain)
        m_chainSubscription = chain->observe([this](const ChainChange &change) { chainDidChange(change); });
}

// Defined here because the header forward-declares PreviewSource and PlaybackWindow, and
// destroying the unique_ptr members needs their full types.
PlaybackEngine::~PlaybackEngine() = default;

QString PlaybackEngine::setupFailureReason() const
{
    std::lock_guard lock(m_valueLock);
    return m_setupFailureReason;
}

void PlaybackEngine::setSetupFailureReason(const QString &reason)
{
    std::lock_guard lock(m_valueLock);
    m_setupFailureReason = reason;
}

TimeRange PlaybackEngine::documentTrimTimeRange() const
{
    std::lock_guard lock(m_valueLock);
    return m_documentTrimTimeRange;
}

void PlaybackEngine::setDocumentTrimTimeRange(const TimeRange &range)
{
    std::lock_guard lock(m_valueLock);
    m_documentTrimTimeRange = range;
}

MediumSizes PlaybackEngine::mediumSizes() const
{
    // Both sizes are copied under one lock, so a reader cannot get the track size of one set-up
    // with the render size of another.
    std::lock_guard lock(m_valueLock);
    return m_mediumSizes;
}

void PlaybackEngine::setMediumSizes(const MediumSizes &sizes)
{
    std::lock_guard lock(m_valueLock);
    m_mediumSizes = sizes;
}

void PlaybackEngine::clearPixelBufferPool()
{
    m_preview.pixelBufferPool.reset();
}

void PlaybackEngine::clearDrawingPixelBuffer()
{
    m_preview.drawingPixelBuffer.reset();
}

void PlaybackEngine::clearSplitPixelBuffer()
{
    m_preview.splitPixelBuffer.reset();
}

void PlaybackEngine::releasePreviewPipeline()
{
    // Nothing is left to re-render into.
    m_staticPixelBufferUpdatePosted = false;
    // Cleared too, or the next unlocked time record would post a re-render.
    m_staticPixelBufferUpdateHeld = false;
    clearPixelBufferPool();
    clearOriginalPixelBuffer();
    clearDrawingPixelBuffer();
    clearSplitPixelBuffer();
    m_preview.originalCIImage = Image();
    m_renderedImage = Image();
    m_preview.coreImageContext.reset();
}

const PlayerTimeRecord &PlaybackEngine::playerCurrentTimeRecord() const
{
    // Static because it is returned by reference and must outlive the call.
    static const PlayerTimeRecord none;
    return m_playerCurrentTimeRecord ? *m_playerCurrentTimeRecord : none;
}

void PlaybackEngine::setPlayerCurrentTimeRecord(const PlayerTimeRecord &record)
{
    m_playerCurrentTimeRecord = record;
    // Must follow the assignment, since the check reads the stored record: with a re-render held,
    // replacing a locked record by an unlocked one posts it, while another locked one keeps it
    // waiting.
    showHeldChainChangesWhenUnlocked();
}

void PlaybackEngine::showHeldChainChangesWhenUnlocked()
{
    if (m_staticPixelBufferUpdateHeld
        && !playerCurrentTimeRecord().timeLocked) {
        m_staticPixelBufferUpdateHeld = false;
        updateStaticPixelBufferLater();
    }
}

// Unlike releasePreviewPipeline, this leaves the posted and held re-render flags as they are.
void PlaybackEngine::resetPreviewPipeline()
{
    m_preview.pixelBufferCount = 0;
    m_played.atLeastOneTrackWideColor = false;
    m_videoInfo.reset();
    m_preview.pixelBufferPool.reset();
    m_originalPixelBuffer.reset();
    m_preview.drawingPixelBuffer.reset();
    m_preview.splitPixelBuffer.reset();
    m_preview.coreImageContext.reset();
    m_renderedImage = Image();
    m_preview.originalCIImage = Image();
    m_preview.shouldPropagatePixelBufferAttachments = true;
}

void PlaybackEngine::releaseCompositionsAndDetector()
{
    m_preview.detector.reset();
    m_played.composition.reset();
    m_played.audioMix.reset();
    m_played.videoComposition.reset();
}

void PlaybackEngine::adoptPlayerSetup(PlayerSetupResult setUp)
{
    m_player.player = std::move(setUp.player);
    m_player.observerAdded = true;
    // The set-up makes the compositions and the main tracks (no transition tracks yet); the
    // audio tracks already listed stay, the set-up's main track joining them, and so do the
    // context ranges and the silenced clips.
    PlayedComposition played = std::move(setUp.played);
    // The kept values are read from m_played, so these copies must come before the move below
    // replaces it.
    played.audioTrackIDs = m_played.audioTrackIDs + played.audioTrackIDs;
    played.contextTimeRanges = m_played.contextTimeRanges;
    played.contextMuteTracks = m_played.contextMuteTracks;
    played.atLeastOneTrackWideColor = m_played.atLeastOneTrackWideColor;
    played.transitionVideoTrackID = -1;
    played.transitionAudioTrackID = -1;
    m_played = std::move(played);
    m_medium = std::move(setUp.medium);
    // Goes through the locking setter because other threads read these sizes; m_sizes below has no
    // lock.
    setMediumSizes(setUp.sizes);
    m_sizes.currentPreviewSize = setUp.sizes.track;
    m_sizes.currentSavingSize = Size{};
    m_sizes.previewScaling = setUp.previewScaling;

    PlayerTimeRecord record;
    record.timeIsValid = true;
    // A fresh record reads as unlocked, so this also posts a re-render that a locked record held
    // back, by now with the new compositions and sizes in place.
    setPlayerCurrentTimeRecord(record);
    // Seeks parked for the previous item must not run on the new one.
    setPending(PlaybackJob::CompleteSeekToPreviousTime, false);
    setPending(PlaybackJob::CompleteSeekToTime, false);
    m_player.seekTime.reset();
    // Written straight to the state, so volumeChanged is not told here.
    m_player.currentVolume = 1.0;
    m_player.globalAudioIsMuted = false;
    m_preview.splitPreviewAndOriginalImage = false;
    m_player.videoEnded = false;
}
