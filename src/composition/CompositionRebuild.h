#pragma once

#include <QVariantMap>

#include "platform/media/TimeRange.h"

class CompositionBuildHost;
class PlaybackClock;
class SelectionHandleLayer;

// What the rebuilds after an edit and after a project is read ask of the window's playback
// controller beyond its clock (the player's time and its time record, whose flags a rebuild
// sets before the reload). The window implements it above this layer; tests fake it. Main
// thread.
class RebuildHost
{
public:
    virtual ~RebuildHost();

    // The composition build itself.
    virtual void updateCompositionsWithNewAssetTracks() = 0;
    // Set while an empty track is inserted: everything after the build waits for the next one.
    virtual bool needsToWaitForBlackFrames() const = 0;
    // The overlays of the frames strip and of the clip strip; null while a strip has none.
    virtual SelectionHandleLayer *framesStripOverlay() const = 0;
    virtual SelectionHandleLayer *clipStripOverlay() const = 0;
    // The effects' time ranges follow the new length; the thumbnails are made anew.
    virtual void updateVideoFilterTimeForNewAsset() = 0;
    virtual void updateThumbnails() = 0;
    // Seconds of the main composition.
    virtual double currentCompositionDuration() const = 0;
    virtual void reloadPlayerViewWithStartTime(double startTime, bool modifiedComposition) = 0;

    // The frames strip: the composition's length (assetDuration), the strip's width (columns
    // times cell width plus spacing) and the x of a composition time in it.
    virtual double assetDuration() const = 0;
    virtual double framesStripWidth() const = 0;
    virtual double xInFramesViewForTime(double seconds) const = 0;
};

// The rebuilds and the frames strip's handles, on top of the composition build.
namespace CompositionRebuild {

// The composition build on the window's clips: the main composition, the flat one, the audio
// mix with a tap on each track, the compositor and the first instruction, kept by the host,
// and the taps' view of the build published. Nothing without clips or a video composition.
void updateCompositionsWithNewAssetTracks(CompositionBuildHost &host);

// After a clip edit: the build, then (unless an empty track is on its way) both strips'
// handles back at zero, the effects' times, the thumbnails, the player time record's flags
// cleared while the player stands within the new length, and the reload from 0.
void rearrangeCompositionWithNewAssetTracks(RebuildHost &host, PlaybackClock &clock);
// After a project is read: the build, the record marked as from the document, the reload.
void updateDocumentComposition(RebuildHost &host, PlaybackClock &clock);
// The frames strip's handles on a range: proportionally to the composition's length, or by
// the strip's own placing of times (the marker commands).
void updateFramesLayerWithTimeRange(RebuildHost &host, const TimeRange &range);
void updateFramesMarkerLayerWithTimeRange(RebuildHost &host, const TimeRange &range);

} // namespace CompositionRebuild
