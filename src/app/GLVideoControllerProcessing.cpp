// The empty black tracks the clip list makes, as the window's commands reach them.

#include "app/GLVideoController.h"

#include "composition/CutCompositionController.h"
#include "composition/EmptyTrackMaker.h"
#include "composition/VideoCompositionController.h"
#include "timeline/TimelineView.h"

void GLVideoController::exportEmptyTrackOfDuration(const QVariant &sender)
{
    if (!outlets().videoCompositionController)
        return;
    // A variant that converts to a number is taken as the duration: 2.5 passes on 2.5. A QObject
    // pointer, or a value that does not convert, passes on nullopt instead.
    bool number = false;
    const double seconds = sender.toDouble(&number);
    const bool fromButton = !number || sender.typeId() == QMetaType::QObjectStar;
    outlets().videoCompositionController->emptyTracks().exportEmptyTrackOfDuration(fromButton ? std::nullopt
                                                                                     : std::optional<double>(seconds));
}

void GLVideoController::addEmptyTrackAtCurrentTime(const QUrl &url)
{
    if (outlets().videoCompositionController)
        outlets().videoCompositionController->emptyTracks().addEmptyTrackAtCurrentTime(url);
}

// Splits without a mouse by filling in the drag state itself: index 2 with fraction 0.25 gives the
// band 0.0 to 0.25 on block 2. The timeline is optional, but both composition controllers are
// needed.
void GLVideoController::splitClipAtFraction(qsizetype index, double fraction)
{
    if (!outlets().videoCompositionController || !outlets().cutCompositionController)
        return;
    TimelineView *timeline = outlets().timelineView;
    if (timeline) {
        timeline->drag().cutSplitStart = 0.0;
        timeline->drag().cutSplitEnd = fraction;
        timeline->drag().lastCutSplitBlock = index;
    }
    outlets().videoCompositionController->setIndexOfMenuItem(index);
    outlets().cutCompositionController->splitVideoTimeline(CutSplitBand{0.0, fraction, index});
    // Back to the full band and no block, so this split's values do not linger as drag state.
    if (timeline) {
        timeline->drag().cutSplitStart = 0.0;
        timeline->drag().cutSplitEnd = 1.0;
        timeline->drag().lastCutSplitBlock = TimelineView::NotFound;
    }
}
