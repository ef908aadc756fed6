#pragma once

#include "platform/media/Asset.h"
#include "platform/media/FrameTimeList.h"
#include "platform/media/RenderPace.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/VideoCompositing.h"
#include "platform/media/VideoComposition.h"

#include "platform/foundation/ThreadPriority.h"

#include "platform/image/ColorSpace.h"
#include "platform/image/PixelBufferPoolSet.h"

#include <QString>

#include <cmath>

#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <vector>

class TrackDecoderCache;

// The video half of the composition renderer: for each output frame time, the source
// frames of the governing instruction's tracks (TrackFrameSource, null in gaps) go to the
// compositor as one request. A worker thread keeps at most kReadAhead requests ahead of the
// consumer (more while a player's item plays forwards, see Settings::readAheadSeconds),
// several of them possibly outstanding in the compositor at once; next() hands the answers
// back in time order, converted to the output's format and colour.
class VideoRenderPipeline
{
public:
    static constexpr size_t kReadAhead = 3;
    // The most the pictures read ahead while playing may take, at the render's size: some
    // thirty 1080p frames, seven at 2160p.
    static constexpr double kReadAheadBytes = 256.0 * 1024 * 1024;

    struct Settings
    {
        // 0: the compositor's output format. A format given here may be what the sources
        // are decoded into (see VideoCompositing::sourcePixelFormatFor).
        OSType pixelFormat = 0;
        int width = 0, height = 0;     // <= 0: the render size
        ColorSpaceRef colorSpace;      // null: as the compositor made it
        // Tracks left out (a player's disabled tracks): neither decoded nor handed to the
        // compositor, whose requests have no frame for them, as in a gap.
        std::set<int32_t> disabledTrackIDs;
        // Shared with the other renders of the same item (a player's), or null for the
        // render's own: open decoders taken from and given back to it, so that the render
        // after a seek goes on with them; the pools every picture comes from.
        std::shared_ptr<TrackDecoderCache> decoders;
        PixelBufferPoolSetRef pixelBufferPools;
        // The largest size its frames are shown at (a player's outputs), or empty. When it
        // is below the render size and the compositor accepts a render scale, the render
        // works at the least scale that still fills it, from source frames converted
        // straight to that scale: a 4K source previewed at 1080p costs its decoding and a
        // 1080p picture's work, not a 4K one's.
        Size largestShownSize;
        // A player's item time now, in seconds of the composition, and the rate it moves
        // at; the time is not finite while it does not play forwards. Given, the render
        // keeps pace with it (see RenderPace): a frame that would be composed after its
        // time is over is passed over (its pictures are neither converted nor composed,
        // and those that no other picture refers to are not decoded); the last frame is
        // always composed. How long a frame took is counted on the item's clock, but never
        // as more than the time that passed meanwhile at the item's rate: a clock that
        // leaps (a test's, or one that resumes) says nothing of the render's pace. The part
        // of it spent catching up is counted so too. Null (a reader, an export): every frame.
        struct ItemClock
        {
            double seconds = NAN;
            double rate = 0.0;
        };
        std::function<ItemClock()> itemClock;
        // While the item clock plays forwards, the worker keeps as many frames ahead of the
        // consumer as show in this much time (within kReadAheadBytes, and never fewer than
        // kReadAhead), so that after a stall or a jump the decoders run ahead of the clock
        // rather than keeping step with it. 0: kReadAhead, playing or not.
        double readAheadSeconds = 0.0;
    };

    // The render scale for `largestShown` pictures of a `renderSize` composition: 1 when
    // they are as large or unknown. One that gives the shown size itself where the aspect
    // ratios agree to the pixel, so that no resampling by a pixel follows.
    static double renderScaleFor(const Size &renderSize, const Size &largestShown);

    VideoRenderPipeline(AssetRef asset, VideoCompositionRef videoComposition, VideoCompositingRef compositor,
                        const TimeRange &range, Settings settings);
    ~VideoRenderPipeline();

    // Tells the compositor its render context and starts the worker. False (with `error`)
    // for an unusable render size or compositor.
    bool start(QString *error);
    // The next composed frame in time order, blocking; null at the end, on failure (a
    // compositor error, a damaged source, a time no instruction covers) or after cancel().
    SampleBufferRef next();
    bool failed() const;
    QString error() const;
    // From any thread: pending requests are cancelled in the compositor, the worker stops,
    // and cancel() waits until it has.
    void cancel();
    // From any thread: the same, without waiting for the worker, which ends at its next
    // packet or frame; the pipeline waits for it when it goes. For a thread that must not
    // wait on a decode (the main thread, a seek after a seek).
    void abandon();
    // From any thread: frames before `t` are no longer wanted. The worker goes on at the
    // first frame time at or after it (its decoders read forward to it without converting
    // what they pass), and next() passes over answers before it that are still to come.
    void skipTo(const MediaTime &t);

    // The frame times this render produces.
    const FrameTimeList &frameTimes() const { return m_times; }

    VideoRenderPipeline(const VideoRenderPipeline &) = delete;
    VideoRenderPipeline &operator=(const VideoRenderPipeline &) = delete;

private:
    struct Shared;
    void produce();
    // Tells the worker to stop and cancels the compositor's pending requests; whether it was
    // still at work.
    bool stopWorker();
    // With an item clock, the frame RenderPace::next() chooses from `i` on (`from`: the
    // frame after the last composed, past the last for none; `syncAtOrAfter`: the
    // composition time of the next sync sample of the picture shown at a time, invalid when
    // not known); `i` itself without one.
    RenderPace::Choice keepPace(size_t i, size_t from,
                                const std::function<MediaTime(const MediaTime &)> &syncAtOrAfter) const;
    // How many frames the worker may keep ahead of the consumer now.
    size_t readAheadNow() const;
    // Holds `claim` while the item plays forwards and fewer than half of the `readAhead`
    // frames are `ahead` of the consumer; lets it go once they all are, or when it does not
    // play forwards.
    void claimWhileShort(ForegroundWork::Claim &claim, size_t readAhead, size_t ahead) const;

    AssetRef m_asset;
    VideoCompositionRef m_videoComposition;
    VideoCompositingRef m_compositor;
    TimeRange m_range;
    Settings m_settings;
    FrameTimeList m_times;
    VideoCompositionRenderContextRef m_context;
    double m_renderScale = 1.0;
    size_t m_playingReadAhead = kReadAhead;
    std::shared_ptr<Shared> m_shared;
    std::thread m_worker;
};
