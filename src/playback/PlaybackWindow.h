#pragma once

#include "platform/media/MediaTime.h"

// The window's own steps in what the playback does: once a seek has landed (labels,
// sliders, the timeline), and the timeline's hover that holds the output's changes back.
// The time and the seeks are the engine's own, and so is the reload, whose window side is
// the player reload's (PlayerReload); whoever wants to hear of a seek observes the engine
// (PlaybackEngine::seekRequested). The window's assembly answers it.
class PlaybackWindow
{
public:
    virtual ~PlaybackWindow() = default;

    // The steps of a landed seek, in the order the processing takes them (after the chain's
    // editor has re-opened the effects' own readers and the frame is pulled): the time
    // labels show `time`; a precise seek that landed while the
    // timeline's mouse is down becomes the timeline's last seek; the position slider stands
    // at `seconds`; the timeline's cursor follows.
    virtual void updateLabelsTimeWithCurrentTime(const MediaTime &time) = 0;
    virtual void takeTimelineMouseSeekTime(double seconds) = 0;
    virtual void moveVideoSliderTo(double seconds) = 0;
    virtual void updateTimelineCursorWithTime(double seconds) = 0;

    // While the pointer hovers the timeline with the export's save panel open, the video
    // output's change callbacks and the timeline's hover seeks leave the preview alone.
    virtual bool outputChangesAreIgnored() const = 0;
};
