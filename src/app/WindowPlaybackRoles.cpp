/*
 * Adapters through which the playback code reaches a document window. WindowPlaybackView sends
 * time label updates to the window, and cursor moves, slider moves and mouse seeks to the time
 * controls. WindowPlayerNeighbours serves the player's set-up the same way: it reads values from
 * the window's outlets and passes results to the chain editor, the clip list and the timeline.
 * Both hold only references, so the window and its assembly must outlive them.
 */
#include "app/WindowPlaybackRoles.h"

#include "app/GLVideoController.h"
#include "app/WindowAssembly.h"
#include "app/Document.h"
#include "audio/PlayerAudioTap.h"
#include "composition/VideoCompositionController.h"
#include "platform/foundation/NotificationCenter.h"
#include "timeline/ImageBrowserController.h"
#include "timeline/TimelineTimesView.h"
#include "timeline/TimelineView.h"
#include "chain/ChainEditor.h"
#include "platform/media/Asset.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "playback/MediumOpening.h"
#include "playback/PlaybackEngine.h"
#include "panels/TimeControls.h"
#include "playback/PlayerReload.h"
#include "playback/PlayerSetup.h"
#include "store/PresetsController.h"
#include "model/TimeDisplayMode.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

void WindowPlaybackView::updateLabelsTimeWithCurrentTime(const MediaTime &time)
{
    m_window.updateLabelsTimeWithCurrentTime(time);
}

void WindowPlaybackView::takeTimelineMouseSeekTime(double seconds) { m_assembly.timeControls().takeTimelineMouseSeekTime(seconds); }

void WindowPlaybackView::moveVideoSliderTo(double seconds) { m_assembly.timeControls().moveVideoSliderTo(seconds); }

void WindowPlaybackView::updateTimelineCursorWithTime(double seconds)
{
    m_assembly.timeControls().updateTimelineCursorWithTime(seconds);
}

bool WindowPlaybackView::outputChangesAreIgnored() const
{
    // Both must hold: with the mouse-moved preference off, the window's ignore flag has no effect
    // here.
    return m_window.projectSettings().preferencesTimelineMouseMoved && m_window.ignoreTimelineMouseMoved();
}

PlayerNeighbours::TimelineSelection WindowPlayerNeighbours::timelineSelection() const
{
    const WindowOutlets &outlets = m_window.outlets();
    TimelineSelection selection;
    if (outlets.videoCompositionController) {
        // Lengths are appended in the order of videoImages(), so an index into one list fits the
        // other.
        for (const VideoImageRef &clip : outlets.videoCompositionController->videoImages())
            selection.clipLengths << clip->playingLength();
    }
    // Without a timeline the block is NotFound, and the two percent times below keep the defaults
    // of TimelineSelection.
    selection.selectedBlock = outlets.timelineView ? outlets.timelineView->currentSelectedBlock() : TimelineView::NotFound;
    if (outlets.timelineView) {
        selection.blockPercentStartTime = outlets.timelineView->drag().blockPercentStartTime;
        selection.blockPercentEndTime = outlets.timelineView->drag().blockPercentEndTime;
    }
    return selection;
}

void WindowPlayerNeighbours::updateTimelineView()
{
    if (m_window.outlets().timelineView)
        m_window.outlets().timelineView->update();
}

QObject *WindowPlayerNeighbours::mediaWellOfFilter(Filter *filter) const { return m_window.chainEditor().mediaWellOfFilter(filter); }

void WindowPlayerNeighbours::updateFilterAssetNameForFilter(Filter *filter)
{
    m_window.chainEditor().updateFilterAssetNameForFilter(filter);
}

void WindowPlayerNeighbours::setViewControlsEnabled(bool enabled) { m_window.setViewControlsEnabled(enabled); }

// ---- The player set-up ---------------------------------------------------------------------

double WindowPlayerNeighbours::duration() const { return m_window.playback().duration(); }

TimeRange WindowPlayerNeighbours::currentSelectedTimeRange() const
{
    const ImageBrowserController *strip = m_window.outlets().imagesBrowserController;
    // A window without an images strip reports a zero range, not an error.
    return strip ? strip->currentSelectedTimeRange() : TimeRange::zero();
}

void WindowPlayerNeighbours::playerSetUp(const QUrl &url)
{
    // The URL and the has-player flag are set before the player's state is observed, so a state
    // change handled later finds them in place.
    m_window.setAssetURL(url);
    m_window.setLibraryViewIsHidden(false);
    m_window.setHasPlayer(true);
    m_window.observePlayerState();
    // The handler captures a guarded pointer, so a notification delivered after the window is gone
    // does nothing.
    QPointer<GLVideoController> window(&m_window);
    NotificationCenter::defaultCenter().addObserver(&m_window, QStringLiteral("playerStateChanged"), &m_window,
                                                    [window](const Notification &) {
                                                        if (window)
                                                            window->eventHandlerPlayerState();
                                                    });
}

bool WindowPlayerNeighbours::attachMainTap(const std::shared_ptr<MutableAudioMixInputParameters> &parameters, double sampleRate)
{
    // The tap is read back from the parameters below, so the window has to add it first.
    m_window.addTapProcessorToAudioTrackParameter(parameters);
    // The result is false when PlayerAudioTap has no context for this tap. The sample rate goes
    // through the same lookup, so its own result is not needed.
    const bool attached = PlayerAudioTap::setPlayerTapGain(parameters->audioTapProcessor(), 1.0);
    PlayerAudioTap::setPlayerTapTrackSampleRate(parameters->audioTapProcessor(), sampleRate);
    return attached;
}

void WindowPlayerNeighbours::setUpMainClip(const Size &renderSize, const std::shared_ptr<Asset> &asset)
{
    if (VideoCompositionController *clips = m_window.outlets().videoCompositionController) {
        clips->setMainTrackRenderSize(renderSize);
        clips->setupMainTrackWithAsset(asset);
        // Published only once the main track has its size and asset, so that the main clip is set
        // up by then.
        m_window.publishPlayerTapClips();
    }
    // Runs even without a clip controller, as the time controls do not depend on one.
    m_window.assembly().timeControls().observeTimeFromBrowserViews();
}

void WindowPlayerNeighbours::moveTimelinePlayhead(double seconds, bool redraw)
{
    m_window.setTimelinePlayheadTime(seconds);
    // The time is stored either way; without redraw this method asks neither view to repaint.
    if (!redraw)
        return;
    const WindowOutlets &o = m_window.outlets();
    if (o.timelineView)
        o.timelineView->update();
    if (o.timelineTimesView)
        o.timelineTimesView->update();
}

bool WindowPlayerNeighbours::videoURLIsFromDocument() const { return m_window.videoURLIsFromDocument(); }

// The project the window's medium came from: the file of the window's document.
void WindowPlayerNeighbours::loadProjectOfMedium()
{
    // A window with no document passes an empty URL on to the loader.
    m_window.loadDocumentStateFromURL(m_window.document() ? m_window.document()->fileURL() : QUrl());
}

void WindowPlayerNeighbours::playerSetUpCompleted()
{
    // Thumbnails are asked for here only when the medium did not come from a document; presets and
    // tool tips follow in both cases.
    if (!m_window.videoURLIsFromDocument())
        m_window.previewThumbnails();
    m_window.assembly().presets().loadPresets();
    m_window.setupTooltips();
}
