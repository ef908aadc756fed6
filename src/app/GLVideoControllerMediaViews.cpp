// Views of the effects that carry a video of their own: the front's operations forward to
// panels/MediaViews; the cut editor on an effect's video is the composition's.

#include "app/GLVideoController.h"

#include "composition/CutCompositionController.h"
#include "composition/VideoCompositionController.h"
#include "model/ChainLookup.h"
#include "panels/MediaViews.h"
#include "platform/image/Filter.h"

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
