#pragma once

#include <QPointer>

#include "composition/CompositionHost.h"

class GLVideoController;

// The window's playback controller and views as the clip list reaches them.
class WindowCompositionHost : public CompositionHost
{
public:
    explicit WindowCompositionHost(GLVideoController *controller);

    bool needsToWaitForBlackFrames() const override;
    bool windowIsClosing() const override;
    void rearrangeCompositionWithNewAssetTracks() override;
    void reloadClipStrip() override;
    void notifyUpdateFrameImages() override;
    QHash<QString, QByteArray> libraryMediaURLs() const override;
    void updateLibraryBookmarkData(const QByteArray &data, const QString &path) override;
    void seekFromClipCommand(double seconds, bool exactly) override;
    bool controllerIsWorking() const override;
    int layerInstructionCount() const override;
    std::shared_ptr<GLVideoLayerInstruction> transitionLayerInstruction() const override;
    TimelineClipState *timelineClipState() const override;
    void timelineNeedsDisplay() override;
    void framesStripNeedsDisplay() override;
    QVariantList markers() const override;
    void setMarkers(const QVariantList &markers) override;
    qsizetype currentSelectedMarker() const override;
    void postClipboardSynchronisation() override;
    QVariantList groupsArray() const override;
    double playerItemDuration() const override;
    double compositionDuration() const override;
    double xInFramesViewForTime(double seconds, QWidget *owner) const override;
    void addPlayerTimeMarker() override;
    // Reversal and empty tracks.
    void beginProcessingSheet(const QString &text, const QString &percent, std::function<void()> stop) override;
    void setProcessingText(const QString &text) override;
    void setProcessingPercent(const QString &percent) override;
    void endProcessingSheet() override;
    void importIntoLibrary(const QList<QUrl> &urls) override;
    void setNeedsToWaitForBlackFrames(bool wait) override;
    void splitClipForEmptyTrack(qsizetype index, double fraction) override;

private:
    QPointer<GLVideoController> m_controller;
};
