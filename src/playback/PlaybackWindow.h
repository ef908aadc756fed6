#pragma once

#include <QColor>

#include <optional>

#include "platform/media/MediaTime.h"

class Filter;

// The window's own steps in what the playback does: once a seek has landed (the effects'
// readers, labels, sliders, the timeline) and around a player reload. The time and the
// seeks are the engine's own; whoever wants to hear of a seek observes the engine
// (PlaybackEngine::seekRequested). The window's assembly answers it.
class PlaybackWindow
{
public:
    virtual ~PlaybackWindow() = default;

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
