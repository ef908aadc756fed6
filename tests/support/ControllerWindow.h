#pragma once

// A window for a controller's playback that passes every question and step on to the
// controller: a test derives from it, answers what it stands in for itself, and puts it in
// the controller's place with PlaybackEngine::setPlaybackWindow.

#include "app/GLVideoController.h"
#include "playback/PlaybackWindow.h"

class ControllerWindow : public PlaybackWindow
{
public:
    explicit ControllerWindow(GLVideoController &controller) : c(controller) {}

    double currentTime() const override { return c.currentTime(); }
    double duration() const override { return c.duration(); }
    void setCurrentTime(double seconds) override { c.setCurrentTime(seconds); }
    bool setCurrentTimeWithMaximumPrecision(double seconds) override
    {
        return c.setCurrentTimeWithMaximumPrecision(seconds);
    }
    bool setCurrentTimeWithTolerancePrecision(double seconds, bool play) override
    {
        return c.setCurrentTimeWithTolerancePrecision(seconds, play);
    }
    void setCurrentTimeWithPreviousTime(double seconds) override { c.setCurrentTimeWithPreviousTime(seconds); }
    void reopenEffectReadersAfterSeek(std::optional<double> from) override { c.reopenEffectReadersAfterSeek(from); }
    void updateLabelsTimeWithCurrentTime(const MediaTime &time) override { c.updateLabelsTimeWithCurrentTime(time); }
    void takeTimelineMouseSeekTime(double seconds) override { c.takeTimelineMouseSeekTime(seconds); }
    void moveVideoSliderTo(double seconds) override { c.moveVideoSliderTo(seconds); }
    void updateTimelineCursorWithTime(double seconds) override { c.updateTimelineCursorWithTime(seconds); }
    void updateAnimationFilterParametersWithStartTime(double startTime, Filter *filter, bool modified) override
    {
        c.updateAnimationFilterParametersWithStartTime(startTime, filter, modified);
    }
    void removePlayerItemObserver() override { c.removePlayerItemObserver(); }
    void updatePlayerItemObserver() override { c.updatePlayerItemObserver(); }
    void updateTimeForCurrentCompositionStartTime(double startTime, double current) override
    {
        c.updateTimeForCurrentCompositionStartTime(startTime, current);
    }
    std::optional<QColor> customBackgroundColor() const override { return c.customBackgroundColor(); }

protected:
    GLVideoController &c;
};
