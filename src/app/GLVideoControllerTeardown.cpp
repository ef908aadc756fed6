// The controller's teardown when its window closes: the bindings and media-well
// observations go first (removeAllObservers), then the player with its timer and periodic
// observer (the PlaybackEngine's releasePlayer), the preview buffers, the rendering objects,
// and the chain with the undo stack (the ChainEditor's releaseChain): clearPlayer. The
// controller's own destruction releases whatever a teardown left, so a controller destroyed
// without one neither fires nor leaks.

#include "app/GLVideoController.h"

#include "audio/SoundtrackRangesFollower.h"
#include "panels/PreviewComparisonControls.h"

#include "chain/ChainEditor.h"
#include "timeline/FilterTimesView.h"
#include "composition/VideoCompositionController.h"
#include "model/capabilities/MediaWellFilter.h"
#include "panels/ControlFactory.h"
#include "panels/MediaViews.h"
#include "panels/PanelBuilder.h"
#include "panels/TimeControls.h"
#include "platform/foundation/Binding.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "playback/PlaybackEngine.h"
#include "playback/MediumOpening.h"
#include "playback/PlayerReload.h"
#include "playback/PlayerStateFollower.h"
#include "playback/PreviewDisplay.h"
#include "timeline/TimelineThumbnails.h"

#include <QComboBox>
#include <QScrollArea>
#include <QSlider>

namespace {

// The control bindings a panel's controls may carry.
constexpr const char *kPanelBindings[] = {"enabled", "floatValue", "acceptsMouseEvents", "acceptsDraggedMedia"};

void unbindIfBound(QObject *view, const char *property)
{
    if (view && Binding::hasBinding(view, property))
        Binding::unbind(view, property);
}

} // namespace

GLVideoController::~GLVideoController()
{
    // Nothing may reach the controller once its destruction has begun: the notification
    // registrations, the delayed requests, the player's signals and completions, the
    // periodic observer and the timer all go before the members do.
    NotificationCenter::defaultCenter().removeObserver(this);
    RunLoop::cancelPreviousPerformRequests(this);
    RunLoop::cancelPreviousPerformRequests(&m_assembly->playback());
    releasePlayerObjects(true);
}

void GLVideoController::unbindSubviewsOfView(QWidget *view)
{
    if (!view)
        return;
    for (QObject *child : view->children()) {
        if (!child->isWidgetType())
            continue;
        for (const char *property : kPanelBindings)
            unbindIfBound(child, property);
    }
}

void GLVideoController::removeAllObservers()
{
    // 1. The media wells of the chain's effects no longer reach the window: the control
    // factory that made them tells their changes.
    if (chain().objectValues().allFilters) {
        for (const FilterEntryRef &entry : std::as_const(*chain().objectValues().allFilters)) {
            auto *withWell = entry ? dynamic_cast<MediaWellFilter *>(entry->filterObject.get()) : nullptr;
            if (QObject *well = withWell ? withWell->imageView() : nullptr)
                QObject::disconnect(well, nullptr, &m_assembly->controlFactory(), nullptr);
        }
    }
    // 2. The window's controls no longer follow viewControlsEnabled.
    unbindIfBound(outlets().videoView, "acceptsMouseInputEvents");
    unbindIfBound(outlets().filterTimesView, "filterViewAcceptsMouseEvents");
    for (QComboBox *popUp : {outlets().adjustmentsPopUp, outlets().colorsAndFiltersPopUp, outlets().postProductionPopUp})
        unbindIfBound(popUp, "enabled");
    if (outlets().videoCompositionController) {
        unbindIfBound(outlets().videoCompositionController->imageBrowserView(), "videoViewAcceptsMouseEvents");
        unbindIfBound(outlets().videoCompositionController, "videoControllerAcceptsMouseEvents");
    }
    unbindIfBound(outlets().videoRateSlider, "enabled");
    // 3. Nor do the controls of the filter panels.
    if (QWidget *column = outlets().scrollView ? outlets().scrollView->widget() : nullptr) {
        for (QObject *child : column->children()) {
            if (child->isWidgetType())
                unbindSubviewsOfView(static_cast<QWidget *>(child));
        }
    }
}

void GLVideoController::releasePlayerObjects(bool silently)
{
    const bool hadPlayer = bool(playback().playerState().player);
    m_assembly->playback().releasePlayer(silently, this);
    if (!hadPlayer)
        return;
    if (playback().playerState().observerAdded) {
        disconnect(&playback(), &PlaybackEngine::sliderTimeChanged, this, &GLVideoController::sliderTimeDidChange);
        playback().playerState().observerAdded = false;
    }
    m_assembly->display().releaseVideoLayer();
}

void GLVideoController::clearPlayer()
{
    assembly().opening().cancelAssetLoading();
    // Media tasks of a preset still waiting on their wells end now.
    chainEditor().cancelPresetMediaTasks();
    // 1. The player, its timer, its observer and the controller's observations.
    releasePlayerObjects(false);
    setHasPlayer(false);
    // Work queued for a later turn (a seek back, a rate change, a project load) would
    // find nothing to work on.
    RunLoop::cancelPreviousPerformRequests(this);
    RunLoop::cancelPreviousPerformRequests(&m_assembly->playback());

    // 2, 3. Buffers and rendering objects, once nothing can tick into them.
    m_assembly->playback().releasePreviewPipeline();

    // 4. The frames strip; 4 to 9: the chain, the removed effects kept for undo, the undo
    // stack, the drawing context and the presets.
    m_assembly->timelineThumbnails().table().imagesArray.clear();
    m_assembly->timelineThumbnails().table().groupsArray.clear();
    chainEditor().releaseChain();

    // 10, 11.
    m_assembly->playback().releaseCompositionsAndDetector();
    outlets().videoFramesScrollView = nullptr;
    outlets().videoCompositionScrollView = nullptr;

    // 12.
    playback().enterPhase(PlaybackPhase::NoMedium);
}
