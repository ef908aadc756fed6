// The front of the chain's time ranges (chain/ChainEditorTimeRanges.cpp), and the seconds of
// the composition being played that the ranges are fractions of.

#include "app/GLVideoController.h"

#include "chain/ChainEditor.h"
#include "platform/media/MutableComposition.h"
#include "playback/PlaybackEngine.h"

double GLVideoController::filterTimeDuration() const
{
    if (!playback().playerAssetRef())
        return 0.0;
    const MediaTime d = playback().playerAssetRef()->duration();
    return d.isNumeric() ? d.seconds() : 0.0;
}

MediaTime GLVideoController::filterMediaTime(double seconds) const
{
    return chainEditor().filterMediaTime(seconds);
}

MediaTime GLVideoController::filterTimeNow() const
{
    return chainEditor().filterTimeNow();
}

void GLVideoController::setFilterTimesRowFractions(Filter *filter, double start, double end)
{
    chainEditor().setFilterTimesRowFractions(filter, start, end);
}

bool GLVideoController::applyFilterTimeRange(Filter *filter, double f0, double f1)
{
    return chainEditor().applyFilterTimeRange(filter, f0, f1);
}

void GLVideoController::updateVideoFilterTimeFrom(const QVariantMap &row)
{
    chainEditor().updateVideoFilterTimeFrom(row);
}

void GLVideoController::updateVideoFilterTimeFromTimePopover(const QVariantMap &row)
{
    chainEditor().updateVideoFilterTimeFromTimePopover(row);
}

void GLVideoController::updateVideoFilterTimesWithFilterTimes(const QVariantList &pairs)
{
    chainEditor().updateVideoFilterTimesWithFilterTimes(pairs);
}

void GLVideoController::updateVideoFilterTimeForNewAsset()
{
    chainEditor().updateVideoFilterTimeForNewAsset();
}

void GLVideoController::updateAnimationFilterTimeFrom(std::optional<double> seekStartSeconds)
{
    chainEditor().updateAnimationFilterTimeFrom(seekStartSeconds);
}
