#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "composition/VideoImage.h"
#include "platform/foundation/Dispatch.h"
#include "platform/media/AssetImageGenerator.h"

// Pictures of a medium at many times at once: one handler call per requested time, in the
// order asked, on a thread of the generator's own. The clip thumbnails use an image
// generator of the asset (upright pictures, at most 320 x 240); tests stand in their own.
class ClipFrameGenerator
{
public:
    virtual ~ClipFrameGenerator();
    virtual void generate(const std::vector<MediaTime> &times, AssetImageGenerator::CompletionHandler handler) = 0;
};
using ClipFrameGeneratorRef = std::shared_ptr<ClipFrameGenerator>;

// Makes the thumbnails of clips: at most 60 per clip, spread over the source, made once per
// clip (clips made from a clip share its lists and get none made). Main thread.
class ClipThumbnails
{
public:
    using GeneratorMaker = std::function<ClipFrameGeneratorRef(const std::shared_ptr<Asset> &asset)>;

    ClipThumbnails();
    // Stops the generators still running and waits for them.
    ~ClipThumbnails();
    ClipThumbnails(const ClipThumbnails &) = delete;
    ClipThumbnails &operator=(const ClipThumbnails &) = delete;

    // The generator each clip's thumbnails come from (tests replace it).
    void setGeneratorMaker(GeneratorMaker maker) { m_maker = std::move(maker); }

    // Makes the clip's thumbnails and leaves `group` exactly once when they are in (or at
    // once when there is nothing to make); the caller has entered it once for this call.
    void previewThumbnails(const VideoImageRef &clip, const DispatchGroupRef &group);

    // How many thumbnails a track of `frameRate` gets: twice its rounded rate, at most 60;
    // a rate of 0 counts as 30.
    static int thumbnailCount(double frameRate);

private:
    struct Running;
    GeneratorMaker m_maker;
    std::shared_ptr<Running> m_running;
};
