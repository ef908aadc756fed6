#pragma once

#include "model/PlaybackJob.h"

// The seeks and lengths of a window's playback as the timeline, its ruler and the strips
// below the video use them: the lengths they convert fractions of their width with, the
// precise seek with its slider mark, and the seeks parked until a rebuilt item is ready. The
// playback engine answers it itself (beside PlaybackClock); tests record it. Main thread only.
class PlaybackTransport
{
public:
    // Seconds of the current composition (0 without one), of the ready player item (0 without
    // one or while it is not ready) and of the player's asset (0 without one).
    virtual double compositionDuration() const = 0;
    virtual double duration() const = 0;
    virtual double assetDuration() const = 0;

    // A seek from a view below the video: the mark first (UpdateVideoSliderFromImageView), so
    // that the finished seek moves the position slider, then the seek with zero tolerance
    // (composition seconds; false when it seeks nothing: no player, a time outside the item
    // or the time the player has).
    virtual bool setCurrentTimeWithMaximumPrecision(double compositionSeconds) = 0;

    // Raises or clears a job of the playback: the mark above, and the seeks the player makes
    // once its item is ready (CompleteSeekStartFromTimelineView … CompleteSeekEndTemporaryFTV:
    // to the start or end of the timeline's selected clip, or to the previewed trim edge of it).
    virtual void setPending(PlaybackJob job, bool pending = true) = 0;

protected:
    ~PlaybackTransport() = default;
};
