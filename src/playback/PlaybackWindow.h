#pragma once

#include <QColor>

#include <optional>

#include "platform/media/MediaTime.h"

class Filter;

// What the playback's operations ask of the window they play in: the time as the window
// reads it, the seeks as the window makes them, and the window's own steps once a seek has
// landed (labels, sliders, the timeline, the effects' readers). The window's controller
// implements it; its operations of the same names are the ones a window (or a test
// standing in for one) may answer differently, so the playback asks them here rather than
// answering itself.
class PlaybackWindow
{
public:
    virtual ~PlaybackWindow() = default;

    // Player seconds of the current item (0 without a player), and seconds of the ready
    // item (0 without a player or while the item is not ready).
    virtual double currentTime() const = 0;
    virtual double duration() const = 0;

    // The seeks (documented with PlaybackEngine's).
    virtual void setCurrentTime(double seconds) = 0;
    virtual bool setCurrentTimeWithMaximumPrecision(double compositionSeconds) = 0;
    virtual bool setCurrentTimeWithTolerancePrecision(double compositionSeconds, bool play) = 0;
    virtual void setCurrentTimeWithPreviousTime(double seconds) = 0;

    // The steps of a landed seek, in the order the processing takes them. The media-carrying
    // effects re-open their readers (the seek's starting time for a precise seek, none for
    // a plain one); the time labels show `time`; a precise seek that landed while the
    // timeline's mouse is down becomes the timeline's last seek; the position slider stands
    // at `seconds`; the timeline's cursor follows.
    virtual void reopenEffectReadersAfterSeek(std::optional<double> seekStartSeconds) = 0;
    virtual void updateLabelsTimeWithCurrentTime(const MediaTime &time) = 0;
    virtual void takeTimelineMouseSeekTime(double seconds) = 0;
    virtual void moveVideoSliderTo(double seconds) = 0;
    virtual void updateTimelineCursorWithTime(double seconds) = 0;

    // The window's parts of a player reload. The media-carrying effects are re-timed (every
    // one, or only `filter`; `modifiedComposition`: they take the rebuilt composition);
    // the window stops and starts observing the player's item around the new item; its
    // position slider, labels and frame loop restart for a reload resuming at
    // `currentTime` seconds; the running compositor's background is the project's custom
    // colour when it has one.
    virtual void updateAnimationFilterParametersWithStartTime(double startTime, Filter *filter,
                                                              bool modifiedComposition) = 0;
    virtual void removePlayerItemObserver() = 0;
    virtual void updatePlayerItemObserver() = 0;
    virtual void updateTimeForCurrentCompositionStartTime(double startTime, double currentTime) = 0;
    virtual std::optional<QColor> customBackgroundColor() const = 0;
};
