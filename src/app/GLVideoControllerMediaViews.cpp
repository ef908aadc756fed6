// Views of the effects that carry a video of their own (AnimationFilter and
// ChromaKeyVideoFilter): their floating player panel, their frame strip in the timeline
// and the cut editor on their video. Requests for any other effect are ignored.

#include "app/GLVideoController.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

#include "timeline/TimelineView.h"
#include "composition/CutCompositionController.h"
#include "composition/VideoCompositionController.h"
#include "model/ChainLookup.h"
#include "model/EffectTraits.h"
#include "model/capabilities/MediaBearingFilter.h"
#include "model/capabilities/MediaWellFilter.h"
#include "platform/image/Filter.h"

namespace {

MediaBearingFilter *mediaBearing(Filter *filter)
{
    if (!EffectTraits::has(filter, EffectTraits::ReadsOwnVideo))
        return nullptr;
    return dynamic_cast<MediaBearingFilter *>(filter);
}

void bringToFront(QWidget *panel, bool makeKey)
{
    if (!panel)
        return;
    panel->show();
    panel->raise();
    if (makeKey)
        panel->activateWindow();
}

} // namespace

void GLVideoController::updateAllowsFilterFramesDrawingAtIndex(qsizetype index, bool state)
{
    MediaBearingFilter *effect = mediaBearing(ChainLookup::effectAt(objectValues(), index));
    if (!effect)
        return;
    effect->setAllowsFramesDrawing(state);
    if (!timelineView())
        return;
    double visible = 0;
    if (timelineScrollView()) {
        const QScrollBar *scroller = timelineScrollView()->horizontalScrollBar();
        visible = timelineScrollView()->height() - (scroller && scroller->isVisible() ? scroller->height() : 0);
    }
    const double rows = timelineView()->frameHoffset + timelineView()->frameHeight + timelineView()->calculateTotalHeight();
    const int height = int(std::max(rows, visible));
    timelineView()->resize(timelineView()->width(), height);
    timelineView()->update();
}

void GLVideoController::showFilterVideoPanelAtIndex(qsizetype index)
{
    if (MediaBearingFilter *effect = mediaBearing(ChainLookup::effectAt(objectValues(), index)))
        bringToFront(effect->playerPanel(), true);
}

void GLVideoController::showFilterFramesAtIndex(qsizetype index)
{
    Filter *filter = ChainLookup::effectAt(objectValues(), index);
    if (mediaBearing(filter))
        addAccurateCutVideoFilter(filter);
}

// The first media-bearing effect of the chain whose well is `mediaView` and whose video
// frames are ready; null while the composition is being edited.
Filter *GLVideoController::mediaBearingFilterForMediaView(QObject *mediaView, qsizetype *chainIndex) const
{
    if (!mediaView || !objectValues().allFilters
        || (videoCompositionController() && videoCompositionController()->videoCompositionIsWorking))
        return nullptr;
    for (qsizetype i = 0; i < objectValues().allFilters->size(); ++i) {
        Filter *filter = ChainLookup::effectAt(objectValues(), i);
        MediaBearingFilter *effect = mediaBearing(filter);
        auto *owner = dynamic_cast<MediaWellFilter *>(filter);
        if (effect && owner && owner->imageView() == mediaView && effect->framesAvailable()) {
            if (chainIndex)
                *chainIndex = i;
            return filter;
        }
    }
    return nullptr;
}

void GLVideoController::shoFilterVideoPanelMediaView(QObject *mediaView)
{
    if (Filter *filter = mediaBearingFilterForMediaView(mediaView, nullptr))
        bringToFront(mediaBearing(filter)->playerPanel(), false);
}

void GLVideoController::showEditorForFilterMediaView(QObject *mediaView)
{
    qsizetype index = -1;
    Filter *filter = mediaBearingFilterForMediaView(mediaView, &index);
    if (!filter)
        return;
    if (timelineButton() && timelineButton()->isChecked() && timelineButton()->isEnabled()) {
        setCutEditorCurrentFilter(filter, true);
        showFilterFramesAtIndex(index);
    } else {
        bringToFront(mediaBearing(filter)->playerPanel(), false);
    }
}

void GLVideoController::addAccurateCutVideoFilter(Filter *filter)
{
    if (videoCompositionController())
        videoCompositionController()->addAccurateCutVideoFilter(filter);
}

void GLVideoController::setCutEditorCurrentFilter(Filter *filter, bool framesRelativeToFilter)
{
    if (!cutCompositionController())
        return;
    // The editor holds the effect weakly: the chain entry owns it.
    const FilterEntryRef entry = ChainLookup::entryOf(objectValues(), filter);
    cutCompositionController()->currentFilter = entry ? entry->filterObject : std::shared_ptr<Filter>();
    cutCompositionController()->videoFramesRelativeToFilter = framesRelativeToFilter;
}
