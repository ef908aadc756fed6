#pragma once

#include "platform/media/Asset.h"

#include "platform/image/Geometry.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class AssetImageGenerator;
class AssetTrack;
class TrackFrameSource;
using AssetImageGeneratorRef = std::shared_ptr<AssetImageGenerator>;

// Still pictures of an asset's (or a composition's) first video track, decoded through the
// composition renderer's frame source: the picture on screen at the asked time (the last
// one at or after the end), turned by the track's transform when asked, fitted inside
// maximumSize without ever being enlarged, as premultiplied ARGB32 images.
class AssetImageGenerator
{
public:
    enum class Result { Succeeded, Failed, Cancelled };
    // (requested time, image or null, actual time, result, error message)
    using CompletionHandler = std::function<void(const MediaTime &requestedTime, const QImage &image,
                                                 const MediaTime &actualTime, Result result, const QString &error)>;

    // Null for a null asset.
    static AssetImageGeneratorRef assetImageGeneratorWithAsset(AssetRef asset);
    // Cancels what is still pending and waits for the workers.
    ~AssetImageGenerator();

    bool appliesPreferredTrackTransform() const { return m_appliesPreferredTrackTransform; }
    void setAppliesPreferredTrackTransform(bool value) { m_appliesPreferredTrackTransform = value; }
    // Zero: the picture's own size.
    Size maximumSize() const { return m_maximumSize; }
    void setMaximumSize(const Size &size) { m_maximumSize = size; }
    // Accepted; pictures are always the exact frame shown at the asked time, which lies
    // within any tolerance (+infinity by default).
    MediaTime requestedTimeToleranceBefore() const { return m_toleranceBefore; }
    void setRequestedTimeToleranceBefore(const MediaTime &t) { m_toleranceBefore = t; }
    MediaTime requestedTimeToleranceAfter() const { return m_toleranceAfter; }
    void setRequestedTimeToleranceAfter(const MediaTime &t) { m_toleranceAfter = t; }

    // Synchronous, on the calling thread. Null image with `error` set when the asset has no
    // decodable picture at that time (audio only, damaged, a gap).
    QImage copyCGImageAtTime(const MediaTime &requestedTime, MediaTime *actualTime, QString *error);

    // On a worker thread: one handler call per time, in the order given, each with its own
    // requested time. The batch decodes through one frame source, so times given in order
    // are reached by decoding forward instead of a seek and a fresh decoder for each.
    void generateCGImagesAsynchronouslyForTimes(const std::vector<MediaTime> &requestedTimes,
                                                CompletionHandler handler);
    // Requests not yet answered end with Cancelled.
    void cancelAllCGImageGeneration();

    AssetImageGenerator(const AssetImageGenerator &) = delete;
    AssetImageGenerator &operator=(const AssetImageGenerator &) = delete;

private:
    explicit AssetImageGenerator(AssetRef asset) : m_asset(std::move(asset)) {}
    // The picture at `requestedTime` through `source`, made for the first video track when null.
    // `interrupt` (for a source made here) stops its reading and its waits for a playing preview.
    QImage imageAtTime(std::unique_ptr<TrackFrameSource> &source, const MediaTime &requestedTime,
                       MediaTime *actualTime, QString *error, const std::function<bool()> &interrupt = {});

    // The scale the track's pictures are decoded at: the one that fits them, as shown, inside
    // maximumSize (1 without one, or when they fit), so that a thumbnail of a 4K movie is
    // converted straight from the decoded frame to its own size, instead of into a full-size
    // picture that is copied and then reduced.
    double decodeScale(const AssetTrack &track) const;

    AssetRef m_asset;
    bool m_appliesPreferredTrackTransform = false;
    Size m_maximumSize;
    MediaTime m_toleranceBefore = MediaTime::positiveInfinity();
    MediaTime m_toleranceAfter = MediaTime::positiveInfinity();
    std::atomic<uint64_t> m_cancelGeneration{0};
    std::mutex m_workersLock;
    std::vector<std::thread> m_workers;
};
