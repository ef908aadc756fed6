#pragma once

#include "platform/media/Asset.h"
#include "platform/media/FrameTimeList.h"
#include "platform/media/PlayerTimeline.h"
#include "platform/media/VideoCompositing.h"
#include "platform/media/VideoComposition.h"

#include "platform/image/ColorSpace.h"
#include "platform/image/PixelBuffer.h"
#include "platform/image/PixelBufferPoolSet.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

class TrackDecoderCache;
class VideoRenderPipeline;

// A player item's video thread: composes the item's frames ahead of the clock into a small
// bounded cache, through the one composition renderer (VideoRenderPipeline and the item's
// compositor).
//
// - Forwards, it keeps the frame shown now and the next kAhead frames, and its render
//   composes about half a second beyond them; frames the clock has passed are dropped. A
//   render that cannot keep up passes over each frame that would be composed after its
//   time (see VideoRenderPipeline::Settings::itemClock), so that the frames it drops are
//   spread out and those it shows are shown in their own time; one that has fallen far
//   behind all the same skips to the clock (its decoders seek to a sync sample when one
//   lies well ahead). The clock never waits for video.
// - Backwards, it composes the group of pictures before the shown frame forwards into the
//   cache and hands them out in reverse.
// - restart() (seek, item replacement) flushes the cache and cancels the compositor's
//   pending requests; frames of the earlier generation are never handed out.
//
// Frames are looked up from the main thread by item time: the frame shown at t is the one
// with the largest frame time not after t.
class PlayerVideoRenderer
{
public:
    static constexpr int kAhead = 4;
    // Frames composed per backward group.
    static constexpr int kReverseGroup = 15;

    struct Frame
    {
        double seconds = 0.0;
        MediaTime time;
        PixelBufferRef picture;
        unsigned long long serial = 0; // unique per composed frame
    };

    // What an output wants of each frame.
    struct OutputFormat
    {
        OSType pixelFormat = 0;
        int width = 0;
        int height = 0;
        ColorSpaceRef colorSpace;
    };

    // `onFrame` runs on the video thread after each new frame lands in the cache;
    // `onFailure` once when composing fails (a damaged or vanished source). Every render
    // takes its pictures from `pools` and its decoders from `decoders` (each null: its own),
    // so that a seek flushes open decoders and reuses the buffers the last render let go.
    PlayerVideoRenderer(AssetRef asset, VideoCompositionRef videoComposition, VideoCompositingRef compositor,
                        std::shared_ptr<PlayerTimeline> timeline, std::function<void()> onFrame,
                        std::function<void(const QString &)> onFailure, PixelBufferPoolSetRef pools = {},
                        std::shared_ptr<TrackDecoderCache> decoders = {});
    ~PlayerVideoRenderer();

    // The item's frame times (empty when nothing can be composed), listed on a thread of
    // their own from the making on: the first to ask waits for them.
    const FrameTimeList &frameTimes() const { return m_times.get(); }
    // Index of the frame shown at `seconds`; -1 before the first.
    int indexAt(double seconds) const;

    // Starts the thread (first call) or flushes and starts over from the timeline's
    // current time.
    void restart();
    // Wakes the thread after the anchor changed (rate, resume).
    void wake();
    void setEnabled(bool enabled);
    // Video tracks not to decode; the frames composed from here on leave them out (the
    // cache is composed again).
    void setDisabledTracks(const std::set<int32_t> &trackIDs);
    // Stops the thread and cancels the compositor's pending requests.
    void stop();

    // The frame shown at `seconds`, converted for `format` (key: an output's address).
    bool frameAt(double seconds, const void *outputKey, const OutputFormat &format, Frame *frame);
    // The outputs' formats. While every output asks for a size below the render size, the
    // frames are composed at the scale of the largest (see VideoRenderPipeline); when that
    // scale changes the cache is composed again.
    void setOutputFormat(const void *outputKey, const OutputFormat &format);
    void removeOutputFormat(const void *outputKey);

    PlayerVideoRenderer(const PlayerVideoRenderer &) = delete;
    PlayerVideoRenderer &operator=(const PlayerVideoRenderer &) = delete;

private:
    struct Entry;
    void run();
    // Caller holds m_lock: a new generation, the cache emptied, pending requests cancelled.
    void flushLocked();
    // Caller holds m_lock: the size the outputs show frames at, empty when one shows them
    // at the render size or there is no output.
    Size largestShownSizeLocked() const;
    // Caller holds m_lock: the render scale a render started now works at.
    double renderScaleLocked() const;
    // Caller holds m_lock: composes again at the scale the outputs now call for, if the
    // frames are composed at another.
    void outputsChangedLocked();
    bool composeForward(int first, unsigned long long generation);
    bool composeGroup(int first, int last, unsigned long long generation);
    std::unique_ptr<VideoRenderPipeline> makePipeline(int first, int last, QString *error);
    void insert(int index, const PixelBufferRef &picture, unsigned long long generation);
    void trim(int shown, double rate);

    AssetRef m_asset;
    VideoCompositionRef m_videoComposition;
    VideoCompositingRef m_compositor;
    std::shared_ptr<PlayerTimeline> m_timeline;
    std::function<void()> m_onFrame;
    std::function<void(const QString &)> m_onFailure;
    PixelBufferPoolSetRef m_pools;
    std::shared_ptr<TrackDecoderCache> m_decoders;
    std::shared_future<FrameTimeList> m_times;

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::map<int, std::shared_ptr<Entry>> m_cache; // by frame index
    std::map<const void *, OutputFormat> m_formats;
    double m_composedScale = 1.0; // the render scale of the latest render
    unsigned long long m_generation = 0;
    unsigned long long m_serial = 0;
    bool m_stopping = false;
    bool m_enabled = true;
    std::set<int32_t> m_disabledTracks;
    bool m_failed = false;
    bool m_wakeRequested = false;
    VideoRenderPipeline *m_active = nullptr; // the pipeline the thread is waiting on
    std::thread m_thread;

    // Video thread only.
    std::unique_ptr<VideoRenderPipeline> m_pipeline;
    int m_pipelineNext = -1; // index the forward pipeline delivers next
    int m_pipelineLast = -1;
    unsigned long long m_pipelineGeneration = 0;
    // The item time the thread saw last, and since when.
    double m_clockSeen = -1.0;
    std::chrono::steady_clock::time_point m_clockSeenSince;
};
