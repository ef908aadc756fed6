#include "composition/CompositionRebuild.h"

#include "composition/SelectionHandleLayer.h"

#include <cmath>

RebuildHost::~RebuildHost() = default;
SelectionHandleLayer::~SelectionHandleLayer() = default;

namespace compositionrebuild {

const QString kIsValid = QStringLiteral("playerCurrentTimeIsValid");
const QString kLocked = QStringLiteral("playerCurrentTimeLocked");
const QString kIgnoreContext = QStringLiteral("playerCurrentTimeIgnoreContext");
const QString kFromDocument = QStringLiteral("playerCurrentTimeFromDocument");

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

void placeHandles(SelectionHandleLayer *layer, double startX, double endX)
{
    if (!layer)
        return;
    const Point start{startX, 0}, end{endX, 0};
    layer->setMouseStartPoint(start);
    layer->setMouseEndPoint(end);
    layer->updateEndRectPosition(end);
    layer->updateStartRectPosition(start);
    layer->setNeedsDisplay();
}

// The record with its four flags cleared, and marked as from the document when asked.
QVariantMap withFlagsCleared(QVariantMap record, bool fromDocument)
{
    record.insert(kIsValid, false);
    record.insert(kLocked, false);
    record.insert(kIgnoreContext, false);
    record.insert(kFromDocument, fromDocument);
    return record;
}

// A fraction of the composition's length; 0 without a length (never a NaN handle).
double fractionOf(double seconds, double length)
{
    return length > 0 && std::isfinite(seconds) ? seconds / length : 0.0;
}

} // namespace compositionrebuild

namespace CompositionRebuild {

void rearrangeCompositionWithNewAssetTracks(RebuildHost &host)
{
    // 1, 2.
    host.updateCompositionsWithNewAssetTracks();
    if (host.needsToWaitForBlackFrames())
        return;
    // 3.
    compositionrebuild::resetHandles(host.framesStripOverlay());
    compositionrebuild::resetHandles(host.clipStripOverlay());
    // 4.
    host.updateVideoFilterTimeForNewAsset();
    host.updateThumbnails();
    // 5. A player beyond the new end keeps its record (its locked time stays honoured).
    if (!(host.playerCurrentTime() > host.currentCompositionDuration()))
        host.setPlayerCurrentTimeRecord(compositionrebuild::withFlagsCleared(host.playerCurrentTimeRecord(), false));
    // 6.
    host.reloadPlayerViewWithStartTime(0.0, true);
}

void updateDocumentComposition(RebuildHost &host)
{
    host.updateCompositionsWithNewAssetTracks();
    host.setPlayerCurrentTimeRecord(compositionrebuild::withFlagsCleared(host.playerCurrentTimeRecord(), true));
    host.reloadPlayerViewWithStartTime(0.0, true);
}

void updateFramesLayerWithTimeRange(RebuildHost &host, const TimeRange &range)
{
    const double D = host.assetDuration();
    const double W = host.framesStripWidth();
    const double s = compositionrebuild::secondsOf(range.start);
    const double e = compositionrebuild::secondsOf(range.end());
    compositionrebuild::placeHandles(host.framesStripOverlay(), compositionrebuild::fractionOf(s, D) * W,
                                     compositionrebuild::fractionOf(e, D) * W);
}

void updateFramesMarkerLayerWithTimeRange(RebuildHost &host, const TimeRange &range)
{
    const double s = compositionrebuild::secondsOf(range.start);
    const double e = compositionrebuild::secondsOf(range.end());
    compositionrebuild::placeHandles(host.framesStripOverlay(), host.xInFramesViewForTime(s),
                                     host.xInFramesViewForTime(e));
}

} // namespace CompositionRebuild
