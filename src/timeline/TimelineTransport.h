#pragma once

#include <memory>

class VideoImage;

// What the timeline asks of its window beyond the playback's clock and transport
// (PlaybackClock, PlaybackTransport): whether the hover scrub may seek now, and the clips
// whose sound the player's taps silence. The window answers it; tests
// record it. Main thread only.
class TimelineTransport
{
public:
    virtual ~TimelineTransport();

    // Whether the window lets the hover scrub seek now (the document's preference "Change
    // frame by moving mouse" on, the window not working, its timeline mouse moves not
    // ignored). Off where the window does not say.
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
