#pragma once

#include "platform/media/TimeRange.h"
#include "playback/PlayerNeighbours.h"

// The player's neighbours of a window that only follows its player: no labels, and the
// set-up's steps do nothing. The following itself is the test's.
class FollowingNeighbours : public PlayerNeighbours
{
public:
    double duration() const override { return 0; }
    TimeRange currentSelectedTimeRange() const override { return TimeRange::zero(); }
    bool attachMainTap(const std::shared_ptr<MutableAudioMixInputParameters> &, double) override { return false; }
    void setUpMainClip(const Size &, const std::shared_ptr<Asset> &) override {}
    void playerSetUp(const QUrl &) override {}
    void playerSetUpCompleted() override {}

protected:
    ~FollowingNeighbours() = default;
};
