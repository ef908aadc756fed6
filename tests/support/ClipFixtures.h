#pragma once

#include <QList>

#include <initializer_list>
#include <memory>
#include <utility>

#include "composition/VideoImage.h"

// Clip records for tests that need only where clips lie: each part lasts `currentDuration`
// source seconds at `scaleFactor` (so currentDuration / scaleFactor in the composition).
namespace ClipFixtures {

inline VideoImageRef clipWithPart(double currentDuration, double scaleFactor)
{
    auto clip = std::make_shared<VideoImage>();
    clip->currentDuration = currentDuration;
    clip->scaleFactor = scaleFactor;
    return clip;
}

// One clip per (currentDuration, scaleFactor) pair, in order.
inline QList<VideoImageRef> clipsWithParts(std::initializer_list<std::pair<double, double>> parts)
{
    QList<VideoImageRef> clips;
    for (const auto &[duration, speed] : parts)
        clips.append(clipWithPart(duration, speed));
    return clips;
}

// `count` separate clips of the same part.
inline QList<VideoImageRef> clipsOfPart(qsizetype count, double currentDuration, double scaleFactor)
{
    QList<VideoImageRef> clips;
    for (qsizetype i = 0; i < count; ++i)
        clips.append(clipWithPart(currentDuration, scaleFactor));
    return clips;
}

} // namespace ClipFixtures
