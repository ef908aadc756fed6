#pragma once

#include <QImage>
#include <QList>
#include <QUrl>

#include "platform/media/MediaTime.h"
#include "platform/media/TimeRange.h"

class QWidget;

// An effect that plays a video of its own over the composition (the animated compositing
// and the second-video keying effects): what the precision editor shows and trims of it.
// Times are of the effect's own medium.
class VideoCarryingEffect
{
public:
    virtual ~VideoCarryingEffect() = default;

    // The thumbnails of its video are ready, and they with their times.
    virtual bool framesAvailable() const = 0;
    virtual QList<QImage> framesArray() const = 0;
    virtual QList<MediaTime> timesArray() const = 0;
    // The part of its video it plays.
    virtual TimeRange currentTimeRange() const = 0;
    // Its video: the length and the file (invalid and empty without one).
    virtual MediaTime playerAssetDuration() const = 0;
    virtual QUrl playerAssetURL() const = 0;
    // Its player panel's position, seconds of its video.
    virtual double playerSliderValue() const = 0;
    // Seeks its own player with zero tolerance; once the seek has finished its slider shows
    // the player's time.
    virtual void seekEffectVideoToTime(double seconds) = 0;
    // Its player panel, brought to the front when the editor opens on it.
    virtual QWidget *playerPanel() const = 0;
    // Its panel's two trim fields show the range [start, end] seconds.
    virtual void showTrimTimes(double start, double end) = 0;
    // It plays `range` of its video (and of its sound) from now on.
    virtual void updatePlayerAssetWithTimeRange(const TimeRange &range) = 0;
};
