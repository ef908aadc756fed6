#pragma once

#include <QHash>
#include <QStringList>

#include "composition/CompositionHost.h"
#include "composition/GLVideoLayerInstruction.h"

// The window as the clip list sees it, recording what it is asked to do.
class FakeCompositionHost : public CompositionHost
{
public:
    bool inMinutes = false;
    bool customRenderSize = false;
    bool waitForBlackFrames = false;
    bool blackFrames = false;
    bool closing = false;
    UndoManager *undo = nullptr;
    int rebuilds = 0;
    int stripReloads = 0;
    int frameImageUpdates = 0;
    QStringList failures;
    QHash<QString, QByteArray> library;
    QList<QPair<QByteArray, QString>> libraryUpdates;
    // The clip commands' side.
    QList<QPair<double, bool>> seeks; // seconds, exactly
    QWidget *controls = nullptr;
    bool stripOutOfSight = false;
    bool working = false;
    int layers = 0;
    GLVideoLayerInstructionRef transitionInstruction;
    TimelineClipState *timeline = nullptr;
    int timelineRedisplays = 0;
    QVariantList markerList;
    qsizetype selectedMarker = -1;
    int framesStripRedisplays = 0;
    CutCompositionController *cut = nullptr;
    int clipboardPosts = 0;

    bool globalTimeIsInMinutes() const override { return inMinutes; }
    bool wantsCustomRenderSize() const override { return customRenderSize; }
    bool needsToWaitForBlackFrames() const override { return waitForBlackFrames; }
    bool videoIsBlackFrames() const override { return blackFrames; }
    void setVideoIsBlackFrames(bool value) override { blackFrames = value; }
    bool windowIsClosing() const override { return closing; }
    UndoManager *undoManager() const override { return undo; }
    void rearrangeCompositionWithNewAssetTracks() override { ++rebuilds; }
    void reloadClipStrip() override { ++stripReloads; }
    void notifyUpdateFrameImages() override { ++frameImageUpdates; }
    void showClipLoadFailure(const QString &reason) override { failures << reason; }
    QHash<QString, QByteArray> libraryMediaURLs() const override { return library; }
    void updateLibraryBookmarkData(const QByteArray &data, const QString &path) override
    {
        libraryUpdates.append({data, path});
    }
    void seekFromClipCommand(double seconds, bool exactly) override { seeks.append({seconds, exactly}); }
    QWidget *videoControlsView() const override { return controls; }
    bool clipStripIsOutOfSight() const override { return stripOutOfSight; }
    bool controllerIsWorking() const override { return working; }
    int layerInstructionCount() const override { return layers; }
    std::shared_ptr<GLVideoLayerInstruction> transitionLayerInstruction() const override { return transitionInstruction; }
    TimelineClipState *timelineClipState() const override { return timeline; }
    void timelineNeedsDisplay() override { ++timelineRedisplays; }
    QVariantList markers() const override { return markerList; }
    void setMarkers(const QVariantList &list) override { markerList = list; }
    qsizetype currentSelectedMarker() const override { return selectedMarker; }
    void framesStripNeedsDisplay() override { ++framesStripRedisplays; }
    CutCompositionController *cutCompositionController() const override { return cut; }
    void postClipboardSynchronisation() override { ++clipboardPosts; }

    // The frames strip's overlay and the precision editor.
    QVariantList groups;
    double itemDuration = 0;
    double compositionLength = 0;
    // The frames strip puts a composition time at this many points per second.
    double pointsPerSecond = 10;
    int markerAdds = 0;
    EditorAnchor anchor;
    QVariantList groupsArray() const override { return groups; }
    double playerItemDuration() const override { return itemDuration; }
    double compositionDuration() const override { return compositionLength; }
    double xInFramesViewForTime(double seconds, QWidget *) const override { return seconds * pointsPerSecond; }
    void addPlayerTimeMarker() override { ++markerAdds; }
    EditorAnchor cutEditorAnchor() const override { return anchor; }

    // ---- Reversal, removal and empty tracks ----------------------------------------------
    bool emptyTracksPossible = true;
    QList<double> emptyTrackRequests;    // seconds asked for
    QList<double> emptyTrackInsertions;  // emptyTrackReplaceTimeOfInsertion as set
    QList<bool> waitFlags;               // needsToWaitForBlackFrames as set
    bool canMakeEmptyTrackOfDuration(double seconds) const override
    {
        return emptyTracksPossible && seconds > 0.5 && seconds < 3600.0;
    }
    void setEmptyTrackReplaceTimeOfInsertion(double seconds) override { emptyTrackInsertions << seconds; }
    void setNeedsToWaitForBlackFrames(bool wait) override
    {
        waitFlags << wait;
        waitForBlackFrames = wait;
    }
    void exportEmptyTrackOfDuration(double seconds) override { emptyTrackRequests << seconds; }
};
