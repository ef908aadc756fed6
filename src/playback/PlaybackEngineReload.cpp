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
#include "playback/PlayerReloadSteps.h"
#include "playback/PreviewSource.h"

#include <QColor>

void PlaybackEngine::reloadPlayerViewWithStartTime(double startTime, Filter *filter, bool modifiedComposition)
{
    // 1. A locked record (a project or a preset being applied) stops everything.
    if (playerCurrentTimeRecord().timeLocked)
        return;
    if (!m_player.player || !m_played.composition)
        return;

    // 2, 3, 4.
    m_player.player->pause();
    invalidateVideoTimer();
    m_player.continueTimeObserver = false;
    const double resumeTime = updateDocumentCurrentTime();
    if (m_with.reload)
        m_with.reload->updateAnimationFilterParametersWithStartTime(startTime, filter, modifiedComposition);

    // 5 to 10. The new item, with the video output now or once it is ready.
    removePlayerItemObserver();
    const std::shared_ptr<PlayerItem> item = playerItemForCurrentComposition();
    m_player.player->replaceCurrentItemWithPlayerItem(item);
    const bool ready = m_with.source->playerItemIsReadyToPlay();
    if (ready && item && m_player.output)
        item->addOutput(m_player.output);
    setPending(PlaybackJob::AddPlayerItemOutput, !ready);
    updatePlayerItemObserver();

    // 11, 12.
    if (m_with.reload)
        m_with.reload->updateTimeForCurrentCompositionStartTime(startTime, resumeTime);
    clearOriginalPixelBuffer();

    // 13. The running compositor takes the transition state of the composition.
    auto *compositor = item ? dynamic_cast<GLVideoCompositorTables *>(item->customVideoCompositor().get()) : nullptr;
    if (!compositor || !m_played.videoComposition || m_played.videoComposition->instructions().empty())
        return;
    const VideoCompositionInstructionRef &first = m_played.videoComposition->instructions().front();
    const auto &layers = first->layerInstructions();
    if (layers.size() == 1) {
        compositor->setTransitionTableSlot(std::make_shared<TransitionTableSlot>());
        compositor->setLayerContext(m_preview.coreImageContext);
    } else if (layers.size() > 1) {
        // The transition layer's own slot: a later kind edit reaches the running compositor.
        if (auto *tables = dynamic_cast<GLVideoLayerInstructionTables *>(layers.at(1).get())) {
            compositor->setTransitionTableSlot(tables->transitionTableSlot());
            compositor->setLayerContext(tables->layerContext());
        }
    }
    if (const std::optional<QColor> background = m_with.reload ? m_with.reload->customBackgroundColor() : std::nullopt) {
        const QColor rgb = background->toRgb();
        compositor->setBackgroundColor(Color(rgb.redF(), rgb.greenF(), rgb.blueF(), 1.0));
    }
}
