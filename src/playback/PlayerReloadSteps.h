#pragma once

#include <QColor>

#include <optional>

class Filter;

// The window's steps in a player reload (PlaybackEngine::reloadPlayerViewWithStartTime), in
// the reload's order: once the player is paused, the media-carrying effects re-timed
// (`filter`: only that one, null for all; `modifiedComposition`: the composition was
// rebuilt); once the new item is in, the time display restarted at `currentTime` seconds;
// and the background the running compositor takes, the project's custom colour when it has
// one. The player reload (PlayerReload) takes them in a window.
class PlayerReloadSteps
{
public:
    virtual ~PlayerReloadSteps() = default;

    virtual void updateAnimationFilterParametersWithStartTime(double startTime, Filter *filter,
                                                              bool modifiedComposition) = 0;
    virtual void updateTimeForCurrentCompositionStartTime(double startTime, double currentTime) = 0;
    virtual std::optional<QColor> customBackgroundColor() const = 0;
};
