#pragma once

#include <functional>
#include <memory>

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

// The thumbnails of a window's clips: at most 60 per clip, spread over its source, and the
// poster of a clip whose poster is made with them. A clip's thumbnails are set up once (their
// times; clips made from a clip share them), and a picture is made only when a view asks for
// it: the views show a few hundred pictures at most, whatever the number of clips, and the
// pictures made are kept in the application's bounded picture cache. Two media's pictures
// are made at a time, in the order asked, each medium's in time order on one of two queues
// of the window's own; each made picture goes into the cache on the main thread, and the
// window is told that pictures came so that its views draw again. Main thread, except the
// making.
class ClipThumbnails
{
public:
    using GeneratorMaker = std::function<ClipFrameGeneratorRef(const std::shared_ptr<Asset> &asset)>;

    ClipThumbnails();
    // Stops the making; a picture being made is let go.
    ~ClipThumbnails();
    ClipThumbnails(const ClipThumbnails &) = delete;
    ClipThumbnails &operator=(const ClipThumbnails &) = delete;

    // The generator each medium's pictures come from (tests replace it).
    void setGeneratorMaker(GeneratorMaker maker);
    // Run on the main thread once after pictures have come in (several that come together
    // are told once).
    void setPicturesMade(std::function<void()> handler);

    // Sets up the clip's thumbnails (their times, none made yet) unless it has them, and
    // leaves `group` exactly once; the caller has entered it once for this call.
    void previewThumbnails(const VideoImageRef &clip, const DispatchGroupRef &group);

    // How many thumbnails a track of `frameRate` gets: twice its rounded rate, at most 60;
    // a rate of 0 counts as 30.
    static int thumbnailCount(double frameRate);
    // Whether pictures are being made or wait to be.
    bool isMaking() const;

private:
    struct Making;
    std::shared_ptr<Making> m_making;
};
