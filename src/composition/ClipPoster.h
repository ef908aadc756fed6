#pragma once

#include <memory>

#include "platform/image/NamedImageTable.h"

class Asset;

namespace ClipPoster {

// The poster of a medium: the upright frame shown at the earlier of its end and 10 s, at
// most 1280 x 720, at its own pixel size. Null when no frame can be taken.
SharedImage posterOfAsset(const std::shared_ptr<Asset> &asset);

// A black 640 x 480 picture: the poster of a medium whose frame cannot be taken, or of an
// offline clip. Each call gives a picture of its own, which takes a name of its own, but all
// of them share one set of pixels: a project of thousands of offline clips holds one.
SharedImage blackPoster();

} // namespace ClipPoster
