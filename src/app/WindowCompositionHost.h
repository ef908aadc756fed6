#pragma once

#include <QPointer>

#include "composition/CompositionHost.h"

class GLVideoController;

// The window's playback controller and views as the clip list reaches them.
class WindowCompositionHost : public CompositionHost
{
public:
    explicit WindowCompositionHost(GLVideoController *controller);

    bool globalTimeIsInMinutes() const override;
    bool wantsCustomRenderSize() const override;
    bool needsToWaitForBlackFrames() const override;
    bool videoIsBlackFrames() const override;
    void setVideoIsBlackFrames(bool blackFrames) override;
    bool windowIsClosing() const override;
    UndoManager *undoManager() const override;
    void rearrangeCompositionWithNewAssetTracks() override;
    void reloadClipStrip() override;
    void notifyUpdateFrameImages() override;
    void showClipLoadFailure(const QString &reason) override;
    QHash<QString, QByteArray> libraryMediaURLs() const override;
    void updateLibraryBookmarkData(const QByteArray &data, const QString &path) override;
    void seekFromClipCommand(double seconds, bool exactly) override;
    QWidget *videoControlsView() const override;
    bool clipStripIsOutOfSight() const override;
    bool controllerIsWorking() const override;
    int layerInstructionCount() const override;
    std::shared_ptr<GLVideoLayerInstruction> transitionLayerInstruction() const override;
    TimelineClipState *timelineClipState() const override;
    void timelineNeedsDisplay() override;
    void framesStripNeedsDisplay() override;
    QVariantList markers() const override;
    void setMarkers(const QVariantList &markers) override;
    qsizetype currentSelectedMarker() const override;
    CutCompositionController *cutCompositionController() const override;
    void postClipboardSynchronisation() override;
    QVariantList groupsArray() const override;
    double playerItemDuration() const override;
    double compositionDuration() const override;
    double xInFramesViewForTime(double seconds, QWidget *owner) const override;
    void addPlayerTimeMarker() override;
    EditorAnchor cutEditorAnchor() const override;
    // Reversal, removal and empty tracks.
    void askToContinue(const QString &message, const QString &informative, std::function<void(bool)> answered) override;
    void beginProcessingSheet(const QString &text, const QString &percent, std::function<void()> stop) override;
    void setProcessingText(const QString &text) override;
    void setProcessingPercent(const QString &percent) override;
    void endProcessingSheet() override;
    void showProcessingFailure(const QString &message) override;
    void importIntoLibrary(const QList<QUrl> &urls) override;
    bool canMakeEmptyTrackOfDuration(double seconds) const override;
    void setEmptyTrackReplaceTimeOfInsertion(double seconds) override;
    void setNeedsToWaitForBlackFrames(bool wait) override;
    void exportEmptyTrackOfDuration(double seconds) override;
    double emptyTrackReplaceTimeOfInsertion() const override;
    void splitClipForEmptyTrack(qsizetype index, double fraction) override;
    void finishDeferredRebuild() override;

private:
    QPointer<GLVideoController> m_controller;
};
