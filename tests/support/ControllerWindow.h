#pragma once

// A window for a controller's playback that passes every question and step on to the
// window's own (WindowAssembly::playbackView): a test derives from it, answers what it
// stands in for itself, and puts it in that place with PlaybackEngine::setPlaybackWindow.

#include "app/GLVideoController.h"
#include "app/WindowAssembly.h"
#include "playback/PlaybackWindow.h"

class ControllerWindow : public PlaybackWindow
{
public:
    explicit ControllerWindow(GLVideoController &controller) : c(controller), w(controller.assembly().playbackView()) {}

    void updateLabelsTimeWithCurrentTime(const MediaTime &time) override { w.updateLabelsTimeWithCurrentTime(time); }
    void takeTimelineMouseSeekTime(double seconds) override { w.takeTimelineMouseSeekTime(seconds); }
    void moveVideoSliderTo(double seconds) override { w.moveVideoSliderTo(seconds); }
    void updateTimelineCursorWithTime(double seconds) override { w.updateTimelineCursorWithTime(seconds); }
    bool outputChangesAreIgnored() const override { return w.outputChangesAreIgnored(); }

protected:
    GLVideoController &c;
    PlaybackWindow &w;
};
