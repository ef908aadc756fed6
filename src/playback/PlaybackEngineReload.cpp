// The player reload after composition changes: a new player item from copies of the
// composition, the running compositor's tables and the time display restarted. The
// window's parts (the media-carrying effects re-timed, its time display, its background
// colour) are the player reload's (PlayerReload).

#include "playback/PlaybackEngine.h"

#include "model/GLVideoCompositorTables.h"
#include "platform/image/Color.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerItemVideoOutput.h"
#include "platform/media/VideoCompositing.h"
#include "playback/PlayerReload.h"
#include "playback/PreviewSource.h"

#include <QColor>

void PlaybackEngine::reloadPlayerViewWithStartTime(double startTime, Filter *filter, bool modifiedComposition)
{
    // 1. A locked record (a project or a preset being applied) stops everything.
    if (playerCurrentTimeRecord().timeLocked)
        return;
    if (!m_playerRef || !m_played.composition)
        return;

    // 2, 3, 4.
    m_playerRef->pause();
    invalidateVideoTimer();
    m_continueTimeObserver = false;
    const double resumeTime = updateDocumentCurrentTime();
    if (m_reload)
        m_reload->updateAnimationFilterParametersWithStartTime(startTime, filter, modifiedComposition);
    emit playerReloading(startTime, filter, modifiedComposition);

    // 5 to 10. The new item, with the video output now or once it is ready.
    removePlayerItemObserver();
    const std::shared_ptr<PlayerItem> item = playerItemForCurrentComposition();
    m_playerRef->replaceCurrentItemWithPlayerItem(item);
    const bool ready = m_source->playerItemIsReadyToPlay();
    if (ready && item && m_playerOutput)
        item->addOutput(m_playerOutput);
    setPending(PlaybackJob::AddPlayerItemOutput, !ready);
    updatePlayerItemObserver();

    // 11, 12.
    if (m_reload)
        m_reload->updateTimeForCurrentCompositionStartTime(startTime, resumeTime);
    clearOriginalPixelBuffer();

    // 13. The running compositor takes the transition state of the composition.
    auto *compositor = item ? dynamic_cast<GLVideoCompositorTables *>(item->customVideoCompositor().get()) : nullptr;
    if (!compositor || !m_played.videoComposition || m_played.videoComposition->instructions().empty())
        return;
    const VideoCompositionInstructionRef &first = m_played.videoComposition->instructions().front();
    const auto &layers = first->layerInstructions();
    if (layers.size() == 1) {
        compositor->setTransitionTableSlot(std::make_shared<TransitionTableSlot>());
        compositor->setLayerContext(m_coreImageContext);
    } else if (layers.size() > 1) {
        // The transition layer's own slot: a later kind edit reaches the running compositor.
        if (auto *tables = dynamic_cast<GLVideoLayerInstructionTables *>(layers.at(1).get())) {
            compositor->setTransitionTableSlot(tables->transitionTableSlot());
            compositor->setLayerContext(tables->layerContext());
        }
    }
    if (const std::optional<QColor> background = m_reload ? m_reload->customBackgroundColor() : std::nullopt) {
        const QColor rgb = background->toRgb();
        compositor->setBackgroundColor(Color(rgb.redF(), rgb.greenF(), rgb.blueF(), 1.0));
    }
}
