#pragma once

#include "model/PlaybackJob.h"
#include "platform/image/PixelBuffer.h"
#include "platform/media/TimeRange.h"

class Filter;

// The window's playback as its project file keeps and restores it, beyond the window's
// clock: the volume and the rate the project saves, the frames its thumbnail is made of, the
// trim the frames strip takes once it is set up, and, after a load, the player's reload or
// its return to the saved time. The playback engine answers it itself. Main thread only.
class ProjectPlayback
{
public:
    // The global volume, 0 to 1 (0 without a player), and a new one.
    virtual float volume() const = 0;
    virtual void setVolume(float volume) = 0;
    // The rate the next play uses; the player is left as it stands.
    virtual void setVideoRate(double rate) = 0;
    // The preview's last rendering and the held frame as the player delivered it; null before
    // the first.
    virtual const PixelBufferRef &drawingPixelBuffer() const = 0;
    virtual const PixelBufferRef &originalPixelBuffer() const = 0;
    // Whether the frames strip is set up, and the trim it takes once it is (see PlaybackJob's
    // TrimFromDocument).
    virtual bool videoFramesSetUp() const = 0;
    virtual void setDocumentTrimTimeRange(const TimeRange &range) = 0;
    virtual void setPending(PlaybackJob job, bool pending = true) = 0;
    // The player's reload after a change of the composition or of a media-carrying effect
    // (`filter`; null: every one), resuming at `startTime`.
    virtual void reloadPlayerViewWithStartTime(double startTime, Filter *filter, bool modifiedComposition) = 0;
    // Takes the position a rebuilt player resumes at and queues the seek back to it (see
    // PlaybackEngine); 0 and nothing queued when there is none.
    virtual double updateDocumentCurrentTime() = 0;

protected:
    ~ProjectPlayback() = default;
};
