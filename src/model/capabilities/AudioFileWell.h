#pragma once

#include <memory>

#include "model/capabilities/FilterMediaWell.h"

class Asset;

// The audio well of a music effect's panel (a MusicView) as the effect reads it: the asset
// of the audio file it loaded last, null while it holds none.
class AudioFileWell : public FilterMediaWell
{
public:
    virtual std::shared_ptr<Asset> mediaAsset() const = 0;
};
