#pragma once

#include <QUrl>

#include "platform/media/MediaTime.h"

// An effect carrying a medium of its own, loaded into a player asset of its own (a second
// video, a music or soundtrack file).
class MediaAssetFilter
{
public:
    virtual ~MediaAssetFilter() = default;
    // The medium is loaded.
    virtual bool hasPlayerAsset() const = 0;
    virtual MediaTime playerAssetDuration() const = 0;
    // The file of the loaded medium; empty without one.
    virtual QUrl playerAssetURL() const = 0;
    // Trims the medium: `which` 0 sets the start, 1 the end.
    virtual void updatePlayerAssetTimeRange(int which, const MediaTime &time) = 0;
};
