#include "composition/ClipThumbnails.h"

#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/MediaFormat.h"

#include <QColor>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace clipthumbnails {

// The asset's own image generator, set up for thumbnails.
class AssetFrameGenerator : public ClipFrameGenerator
{
public:
    explicit AssetFrameGenerator(AssetImageGeneratorRef generator) : m_generator(std::move(generator)) {}
    void generate(const std::vector<MediaTime> &times, AssetImageGenerator::CompletionHandler handler) override
    {
        m_generator->generateCGImagesAsynchronouslyForTimes(times, std::move(handler));
    }

private:
    AssetImageGeneratorRef m_generator;
};

ClipFrameGeneratorRef makeAssetFrameGenerator(const std::shared_ptr<Asset> &asset)
{
    AssetImageGeneratorRef generator = AssetImageGenerator::assetImageGeneratorWithAsset(asset);
    if (!generator)
        return nullptr;
    generator->setAppliesPreferredTrackTransform(true);
    generator->setMaximumSize(Size{320, 240});
    return std::make_shared<AssetFrameGenerator>(std::move(generator));
}

QImage blackThumbnail()
{
    QImage black(320, 240, QImage::Format_ARGB32_Premultiplied);
    black.fill(Qt::black);
    return black;
}

// Leaves a group once: at the last thumbnail, or when the generator lets go of its
// handler without having delivered them all.
class GroupLeave
{
public:
    explicit GroupLeave(DispatchGroupRef group) : m_group(std::move(group)) {}
    ~GroupLeave() { leave(); }
    GroupLeave(const GroupLeave &) = delete;
    GroupLeave &operator=(const GroupLeave &) = delete;
    void leave()
    {
        if (m_group && !m_left.exchange(true))
            m_group->leave();
    }

private:
    DispatchGroupRef m_group;
    std::atomic<bool> m_left{false};
};

} // namespace clipthumbnails

ClipFrameGenerator::~ClipFrameGenerator() = default;

// The generators at work, kept on the main thread: a generator waits for its workers when it
// goes, so it must never be let go of from inside its own handler.
struct ClipThumbnails::Running
{
    std::mutex lock;
    quint64 next = 1;
    std::map<quint64, ClipFrameGeneratorRef> generators;
};

ClipThumbnails::ClipThumbnails()
    : m_maker(clipthumbnails::makeAssetFrameGenerator), m_running(std::make_shared<Running>())
{
}

ClipThumbnails::~ClipThumbnails()
{
    std::map<quint64, ClipFrameGeneratorRef> generators;
    {
        const std::lock_guard<std::mutex> lock(m_running->lock);
        generators.swap(m_running->generators);
    }
    generators.clear();
}

int ClipThumbnails::thumbnailCount(double frameRate)
{
    const double rate = frameRate > 0 ? frameRate : 30.0;
    return int(std::min(2.0 * std::round(rate), 60.0));
}

void ClipThumbnails::previewThumbnails(const VideoImageRef &clip, const DispatchGroupRef &group)
{
    auto leave = std::make_shared<clipthumbnails::GroupLeave>(group);
    // 1. Once per clip; copies share their source's lists.
    if (!clip || (clip->videoFrames && clip->videoTimes))
        return;
    // 2.
    clip->videoFrames = std::make_shared<QList<QImage>>();
    clip->videoTimes = std::make_shared<QList<MediaTime>>();
    // 3, 4.
    const std::vector<AssetTrackRef> tracks =
        clip->asset ? clip->asset->tracksWithMediaType(MediaTypeVideo) : std::vector<AssetTrackRef>();
    if (tracks.empty())
        return;
    const AssetTrackRef &video = tracks.front();
    const int n = thumbnailCount(video->nominalFrameRate());
    const MediaTime length = video->timeRange().duration;
    const double L = length.isNumeric() ? length.seconds() : 0.0;
    const int32_t timeScale = video->naturalTimeScale() > 0 ? video->naturalTimeScale() : 600;
    std::vector<MediaTime> times;
    times.reserve(size_t(n));
    for (int j = 0; j < n; ++j)
        times.push_back(MediaTime::makeWithSeconds(double(j) * L / double(n), timeScale));
    // 5.
    const ClipFrameGeneratorRef generator = m_maker ? m_maker(clip->asset) : nullptr;
    if (!generator || n == 0)
        return;
    quint64 id = 0;
    {
        const std::lock_guard<std::mutex> lock(m_running->lock);
        id = m_running->next++;
        m_running->generators[id] = generator;
    }

    // 6. Results in arrival order; every time gets a picture, black when none came. The
    // generator answers on a thread of its own, while the window reads a clip's lists on the
    // main thread (the clip strip, the timeline, the precision editor): each result joins
    // the lists there, and the group is left after the last one has joined them.
    auto received = std::make_shared<int>(0);
    const std::weak_ptr<Running> running = m_running;
    ClipFrames frames = clip->videoFrames;
    ClipFrameTimes frameTimes = clip->videoTimes;
    generator->generate(times, [clip, frames, frameTimes, received, n, leave, running, id](
                                   const MediaTime &requestedTime, const QImage &image, const MediaTime &actualTime,
                                   AssetImageGenerator::Result result, const QString &) {
        const int m = (*received)++;
        if (m >= n)
            return;
        const bool made = result == AssetImageGenerator::Result::Succeeded && !image.isNull();
        const QImage picture = made ? image : clipthumbnails::blackThumbnail();
        const MediaTime time = made ? actualTime : requestedTime;
        const bool last = m == n - 1;
        dispatchAsyncMain([clip, frames, frameTimes, picture, time, last, leave, running, id] {
            frames->append(picture);
            frameTimes->append(time);
            if (!last)
                return;
            auto reversed = std::make_shared<QList<QImage>>(*frames);
            std::reverse(reversed->begin(), reversed->end());
            clip->reversedVideoFrames = std::move(reversed);
            leave->leave();
            if (const std::shared_ptr<Running> state = running.lock()) {
                ClipFrameGeneratorRef done;
                {
                    const std::lock_guard<std::mutex> lock(state->lock);
                    const auto it = state->generators.find(id);
                    if (it != state->generators.end()) {
                        done = std::move(it->second);
                        state->generators.erase(it);
                    }
                }
            }
        });
    });
}
