#pragma once

#include <memory>

class VideoImage;

// The player as the timeline and its ruler use it: the composition's length, the seeks
// with their slider mark, the seeks parked until the rebuilt item is ready, the time
// record's validity and how times are shown. The window's playback answers it; tests
// record it. Main thread only.
class TimelineTransport
{
public:
    virtual ~TimelineTransport();

    // Seconds of the current composition; 0 without one. (The player's time and readiness
    // are the window's clock's, PlaybackClock.)
    virtual double compositionDuration() const = 0;

    // A seek from a timeline view: the mark first, so that the finished seek moves the
    // position slider, then the seek with zero tolerance (composition seconds; the player
    // ignores a time it has or cannot reach).
    virtual void setUpdateVideoSliderFromImageView(bool update) = 0;
    virtual void setCurrentTimeWithMaximumPrecision(double seconds) = 0;

    // Seeks the player makes once its item is ready: to the start or end of the timeline's
    // selected clip, or to the previewed trim edge of it.
    virtual void setNeedsCompleteSeekStartFromTimelineView(bool needs) = 0;
    virtual void setNeedsCompleteSeekEndFromTimelineView(bool needs) = 0;
    virtual void setNeedsCompleteSeekStartTemporaryFTV(bool needs) = 0;
    virtual void setNeedsCompleteSeekEndTemporaryFTV(bool needs) = 0;

    // "playerCurrentTimeIsValid" of the player time record: false before an effect's new
    // range is committed, so that the reload does not go back to a remembered time.
    virtual void setPlayerCurrentTimeIsValid(bool valid) = 0;

    // Times of this document read as clocks rather than seconds.
    virtual bool globalTimeIsInMinutes() const = 0;

    // The hover scrub: the document's preference "Change frame by moving mouse", and whether
    // the window lets the hover seek now (the preference on, the window not working, its
    // timeline mouse moves not ignored). Off where the window does not say.
    virtual bool timelineMouseMoved() const { return false; }
    virtual void setTimelineMouseMoved(bool on) { (void)on; }
    virtual bool hoverMaySeek() const { return false; }

    // The clips whose sound the player's taps silence: whether `clip` is one, and adding or
    // taking it out (the taps hear of it at once).
    virtual bool clipIsMuted(const std::shared_ptr<VideoImage> &clip) const
    {
        (void)clip;
        return false;
    }
    virtual void setClipMuted(const std::shared_ptr<VideoImage> &clip, bool muted) { (void)clip, (void)muted; }
};
