/*
 * Declares the composition's way into a window as an adapter that owns nothing and keeps one
 * guarded pointer to the controller as its only state.
 */
#pragma once

#include <QPointer>

#include "composition/CompositionHost.h"

class GLVideoController;

// The window's playback controller and views as the clip list reaches them.
class WindowCompositionHost : public CompositionHost
{
public:
    explicit WindowCompositionHost(GLVideoController *controller);

    void rearrangeCompositionWithNewAssetTracks() override;
    void reloadClipStrip() override;
    void seekFromClipCommand(double seconds, bool exactly) override;
    TimelineClipState *timelineClipState() const override;
    void timelineNeedsDisplay() override;
    void postClipboardSynchronisation() override;
    QVariantList groupsArray() const override;
    double xInFramesViewForTime(double seconds, QWidget *owner) const override;
    // Empty tracks.
    void splitClipForEmptyTrack(qsizetype index, double fraction) override;

private:
    // Becomes null by itself when the controller is destroyed, so this host may outlive it; test
    // it before each use.
    QPointer<GLVideoController> m_controller;
};
