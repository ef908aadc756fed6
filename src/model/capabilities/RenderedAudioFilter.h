#pragma once

#include "platform/foundation/Dispatch.h"

#include <QUrl>

#include <memory>

class Asset;
class MutableComposition;

// A music effect as an export meets it: its processed sound rendered to a temporary file
// before the transfer, the composition that then carries that file over the effect's range,
// and the speed its sound plays at during an export at another speed.
class RenderedAudioFilter
{
public:
    virtual ~RenderedAudioFilter() = default;

    // True when the effect entered `group` and started writing its processed sound to a
    // file on a queue of its own; it leaves the group when the writing has ended. False,
    // without entering, when it needs no rendering or cannot start.
    virtual bool createAudioAssetWithAudioFiltersAndSignalGroup(const DispatchGroupRef &group) = 0;
    // The rendered file of the current export; empty when none was completed.
    virtual QUrl temporaryAssetURL() const = 0;
    // A copy of `composition` (of the effect's own current one when null) whose effect track
    // holds `asset` (the rendered file) over the effect's range; null without a rendered
    // file or a track.
    virtual std::shared_ptr<MutableComposition>
    updateContextStateWithNewAsset(const std::shared_ptr<Asset> &asset,
                                   const std::shared_ptr<MutableComposition> &composition) = 0;
    // The scale of its sound's times (1 / the export's speed), and its tap told of it.
    virtual void setAudioScaleFactor(double factor) = 0;
    virtual void updateContextScaleFactor() = 0;
};
