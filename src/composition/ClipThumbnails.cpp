#include "composition/ClipThumbnails.h"

#include "composition/ClipPictureCache.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/MediaFormat.h"

#include <QColor>

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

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
    static const QImage black = [] {
        QImage image(320, 240, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        return image;
    }();
    return black;
}

// Signals once: at the last picture, or when the generator lets go of its handler without
// having delivered them all.
class Done
{
public:
    explicit Done(DispatchSemaphoreRef semaphore) : m_semaphore(std::move(semaphore)) {}
    ~Done() { signal(); }
    Done(const Done &) = delete;
    Done &operator=(const Done &) = delete;
    void signal()
    {
        if (!m_signalled.exchange(true))
            m_semaphore->signal();
    }

private:
    DispatchSemaphoreRef m_semaphore;
    std::atomic<bool> m_signalled{false};
};

} // namespace clipthumbnails

ClipFrameGenerator::~ClipFrameGenerator() = default;

// The making, shared with the lanes' blocks so that they may outlive the window's clips.
struct ClipThumbnails::Making : ClipPictureMaker, std::enable_shared_from_this<Making>
{
    std::mutex lock;
    GeneratorMaker generatorMaker = clipthumbnails::makeAssetFrameGenerator;
    std::function<void()> picturesMade; // main thread
    bool tellPending = false;           // main thread
    // The sources whose pictures wait or are being made (each once).
    std::set<const ClipFrameSource *> queued;
    // Those that wait, in the order asked, and which of the lanes are making pictures.
    std::deque<std::weak_ptr<ClipFrameSource>> waiting;
    std::array<bool, 2> laneBusy{};
    // The thumbnails' times of each kind of track seen (count, length, timescale), shared by
    // every clip of that kind: ten thousand clips of a few kinds worked out and held the same
    // sixty times each. Main thread.
    std::map<std::tuple<int, double, int32_t>, QList<MediaTime>> spreads;

    const QList<MediaTime> &spread(int n, double length, int32_t timeScale)
    {
        // Bounded: a window of many media of as many lengths makes them again now and then.
        constexpr size_t kept = 1024;
        if (spreads.size() >= kept)
            spreads.clear();
        QList<MediaTime> &times = spreads[{n, length, timeScale}];
        if (times.isEmpty() && n > 0) {
            times.reserve(n);
            for (int j = 0; j < n; ++j)
                times.append(MediaTime::makeWithSeconds(double(j) * length / double(n), timeScale));
        }
        return times;
    }
    // Two media are made at once, each on a lane of its own: one medium's decoding, however
    // many threads its decoder has, kept about half of four cores busy.
    const std::array<DispatchQueueRef, 2> lanes{DispatchQueue::create(QStringLiteral("clip thumbnails")),
                                                DispatchQueue::create(QStringLiteral("clip thumbnails"))};
    const DispatchCancellationTokenRef stop = DispatchCancellationToken::create();

    void picturesWanted(const std::shared_ptr<ClipFrameSource> &source) override
    {
        size_t lane = laneBusy.size();
        {
            const std::lock_guard guard(lock);
            if (!queued.insert(source.get()).second)
                return;
            waiting.push_back(source);
            const auto idle = std::find(laneBusy.begin(), laneBusy.end(), false);
            if (idle == laneBusy.end())
                return;
            *idle = true;
            lane = size_t(idle - laneBusy.begin());
        }
        const std::weak_ptr<Making> self = weak_from_this();
        lanes.at(lane)->async([self, lane] {
            if (const std::shared_ptr<Making> making = self.lock())
                making->runLane(lane);
        });
    }

    // On a lane: the media waiting, one after another, until none waits.
    void runLane(size_t lane)
    {
        for (;;) {
            std::weak_ptr<ClipFrameSource> next;
            {
                const std::lock_guard guard(lock);
                if (waiting.empty()) {
                    laneBusy.at(lane) = false;
                    return;
                }
                next = std::move(waiting.front());
                waiting.pop_front();
            }
            make(next);
        }
    }

    // On a lane: the pictures of the slots asked for that are not kept already.
    void make(const std::weak_ptr<ClipFrameSource> &weakSource)
    {
        const std::shared_ptr<ClipFrameSource> source = weakSource.lock();
        std::vector<qsizetype> taken = source ? source->takeWantedSlots() : std::vector<qsizetype>();
        std::erase_if(taken, [&](qsizetype slot) { return ClipPictureCache::shared().contains(source.get(), slot); });
        if (source && !taken.empty() && !stop->isCancelled()) {
            // In time order, so that one decoder reads forward through the medium once.
            std::stable_sort(taken.begin(), taken.end(), [&](qsizetype a, qsizetype b) {
                return MediaTime::compare(source->timeOfSlot(a), source->timeOfSlot(b)) < 0;
            });
            makeSlots(source, taken);
        }
        const std::weak_ptr<Making> self = weak_from_this();
        const ClipFrameSource *key = source.get();
        dispatchAsyncMain([self, weakSource, key] {
            const std::shared_ptr<Making> making = self.lock();
            if (!making)
                return;
            {
                const std::lock_guard guard(making->lock);
                making->queued.erase(key);
            }
            // Asked for again while they were being made (or let go meanwhile): once more.
            if (const std::shared_ptr<ClipFrameSource> again = weakSource.lock(); again && again->hasWantedSlots())
                making->picturesWanted(again);
        });
    }

    void makeSlots(const std::shared_ptr<ClipFrameSource> &source, const std::vector<qsizetype> &taken)
    {
        GeneratorMaker maker;
        {
            const std::lock_guard guard(lock);
            maker = generatorMaker;
        }
        ClipFrameGeneratorRef generator = maker && source->asset() ? maker(source->asset()) : nullptr;
        std::vector<MediaTime> times;
        for (const qsizetype slot : taken)
            times.push_back(source->timeOfSlot(slot));
        const std::weak_ptr<ClipFrameSource> weakSource = source;
        const std::weak_ptr<Making> self = weak_from_this();
        // Every slot gets a picture, black when none could be made.
        const auto deliver = [self, weakSource](qsizetype slot, const QImage &picture) {
            dispatchAsyncMain([self, weakSource, slot, picture] {
                const std::shared_ptr<ClipFrameSource> source = weakSource.lock();
                const std::shared_ptr<Making> making = self.lock();
                if (!source || !making)
                    return;
                ClipPictureCache::shared().insert(source, slot, picture);
                making->tellLater();
            });
        };
        if (!generator) {
            for (const qsizetype slot : taken)
                deliver(slot, clipthumbnails::blackThumbnail());
            return;
        }
        const DispatchSemaphoreRef finished = DispatchSemaphore::create(0);
        auto done = std::make_shared<clipthumbnails::Done>(finished);
        auto received = std::make_shared<std::atomic<size_t>>(0);
        generator->generate(times, [taken, deliver, done, received](const MediaTime &, const QImage &image, const MediaTime &,
                                                                     AssetImageGenerator::Result result, const QString &) {
            const size_t m = (*received)++;
            if (m >= taken.size())
                return;
            const bool made = result == AssetImageGenerator::Result::Succeeded && !image.isNull();
            deliver(taken.at(m), made ? image : clipthumbnails::blackThumbnail());
            if (m + 1 == taken.size())
                done->signal();
        });
        done.reset();
        finished->wait(stop, -1);
        // Let go of on the lane: a generator waits for its workers when it goes.
        generator.reset();
    }

    // Tells the window once for the pictures that come in one turn of the event loop.
    void tellLater()
    {
        if (tellPending)
            return;
        tellPending = true;
        const std::weak_ptr<Making> self = weak_from_this();
        dispatchAsyncMain([self] {
            const std::shared_ptr<Making> making = self.lock();
            if (!making)
                return;
            making->tellPending = false;
            if (making->picturesMade)
                making->picturesMade();
        });
    }
};

ClipThumbnails::ClipThumbnails() : m_making(std::make_shared<Making>()) {}

ClipThumbnails::~ClipThumbnails()
{
    m_making->stop->cancel();
    m_making->picturesMade = nullptr;
}

void ClipThumbnails::setGeneratorMaker(GeneratorMaker maker)
{
    const std::lock_guard guard(m_making->lock);
    m_making->generatorMaker = std::move(maker);
}

void ClipThumbnails::setPicturesMade(std::function<void()> handler)
{
    m_making->picturesMade = std::move(handler);
}

bool ClipThumbnails::isMaking() const
{
    const std::lock_guard guard(m_making->lock);
    return !m_making->queued.empty();
}

int ClipThumbnails::thumbnailCount(double frameRate)
{
    const double rate = frameRate > 0 ? frameRate : 30.0;
    return int(std::min(2.0 * std::round(rate), 60.0));
}

void ClipThumbnails::previewThumbnails(const VideoImageRef &clip, const DispatchGroupRef &group)
{
    // The times are known at once: nothing is waited for.
    if (group)
        group->leave();
    // Once per clip; copies share their source's thumbnails.
    if (!clip || (clip->videoFrames && clip->videoTimes))
        return;
    const std::vector<AssetTrackRef> tracks =
        clip->asset ? clip->asset->tracksWithMediaType(MediaTypeVideo) : std::vector<AssetTrackRef>();
    QList<MediaTime> times;
    if (!tracks.empty()) {
        const AssetTrackRef &video = tracks.front();
        const int n = thumbnailCount(video->nominalFrameRate());
        const MediaTime length = video->timeRange().duration;
        const double L = length.isNumeric() ? length.seconds() : 0.0;
        const int32_t timeScale = video->naturalTimeScale() > 0 ? video->naturalTimeScale() : 600;
        times = m_making->spread(n, L, timeScale);
    }
    // A poster made with the thumbnails is the picture at the earlier of the end and 10 s.
    MediaTime posterTime = MediaTime::invalid();
    if (clip->posterMadeWhenShown && clip->asset) {
        const MediaTime length = clip->asset->duration();
        const MediaTime tenSeconds = MediaTime::make(10, 1);
        posterTime = length.isNumeric() ? MediaTime::minimum(length, tenSeconds) : tenSeconds;
    }
    auto source = std::make_shared<ClipFrameSource>(clip->asset, times, posterTime, m_making);
    clip->videoTimes = std::make_shared<QList<MediaTime>>(times);
    clip->videoFrames = std::make_shared<const ClipFrameList>(source);
    clip->reversedVideoFrames = clip->videoFrames->reversed();
}
