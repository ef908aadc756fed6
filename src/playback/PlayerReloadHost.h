#pragma once

#include <optional>
#include <utility>

struct MediaTime;
class QVariant;

// What the player reload's window side asks of the window: its position slider and time
// labels when the time display restarts, and the clip times the clip-range hand-over gives
// a mixing effect. The window's assembly implements it.
class PlayerReloadHost
{
public:
    // The position slider over `total` standing at `current`; the time labels from
    // `startTime` (`update`: shown at once), and showing `time`.
    virtual void setupVideoSliderWithTotalTime(const MediaTime &total, const MediaTime &current) = 0;
    virtual void setupLabelsWithStartTime(double startTime, bool update) = 0;
    virtual void updateLabelsTimeWithCurrentTime(const MediaTime &time) = 0;
    // The composition seconds [start, end] of a mix reference's clip while the clip list
    // still holds it; none otherwise.
    virtual std::optional<std::pair<double, double>> clipTimeRangeForMixReference(const QVariant &clip) const = 0;

protected:
    ~PlayerReloadHost() = default;
};
