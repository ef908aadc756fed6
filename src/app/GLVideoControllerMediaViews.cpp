// Views of the effects that carry a video of their own: the front's operations forward to
// panels/MediaViews; the cut editor on an effect's video is the composition's.

#include "app/GLVideoController.h"

#include "composition/CutCompositionController.h"
#include "composition/VideoCompositionController.h"
#include "model/ChainLookup.h"
#include "panels/MediaViews.h"
#include "platform/image/Filter.h"

void GLVideoController::updateAllowsFilterFramesDrawingAtIndex(qsizetype index, bool state)
{
    m_mediaViews->updateAllowsFilterFramesDrawingAtIndex(index, state);
}

void GLVideoController::showFilterVideoPanelAtIndex(qsizetype index)
{
    m_mediaViews->showFilterVideoPanelAtIndex(index);
}

void GLVideoController::showFilterFramesAtIndex(qsizetype index)
{
    m_mediaViews->showFilterFramesAtIndex(index);
}

Filter *GLVideoController::mediaBearingFilterForMediaView(QObject *mediaView, qsizetype *chainIndex) const
{
    return m_mediaViews->mediaBearingFilterForMediaView(mediaView, chainIndex);
}

void GLVideoController::shoFilterVideoPanelMediaView(QObject *mediaView)
{
    m_mediaViews->shoFilterVideoPanelMediaView(mediaView);
}

void GLVideoController::showEditorForFilterMediaView(QObject *mediaView)
{
    m_mediaViews->showEditorForFilterMediaView(mediaView);
}

bool GLVideoController::mediaViewCompositionIsWorking() const
{
    return outlets().videoCompositionController && outlets().videoCompositionController->videoCompositionIsWorking();
}

void GLVideoController::addAccurateCutVideoFilter(Filter *filter)
{
    if (outlets().videoCompositionController)
        outlets().videoCompositionController->addAccurateCutVideoFilter(filter);
}

void GLVideoController::setCutEditorCurrentFilter(Filter *filter, bool framesRelativeToFilter)
{
    if (!outlets().cutCompositionController)
        return;
    // The editor holds the effect weakly: the chain entry owns it.
    const FilterEntryRef entry = ChainLookup::entryOf(objectValues(), filter);
    outlets().cutCompositionController->setCurrentFilter(entry ? entry->filterObject : std::shared_ptr<Filter>());
    outlets().cutCompositionController->setVideoFramesRelativeToFilter(framesRelativeToFilter);
}
