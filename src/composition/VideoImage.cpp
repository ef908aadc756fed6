/*
 * Answers what the views ask of a clip: which pictures to show and which title and length to
 * print. The picture methods let frames() choose between forward and reversed thumbnails, then map
 * currentStart and currentDuration, in source seconds, to list indexes, with posterPicture() as
 * the fallback. Only the placement is guarded by the lock; the other fields are read without one.
 */
#include "composition/VideoImage.h"

#include "model/ClockText.h"

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace videoimage {

// The identifiers of the records made in this process, one number each.
std::atomic<quint64> nextSerial{1};

} // namespace videoimage

VideoImage::VideoImage() : m_serial(videoimage::nextSerial.fetch_add(1)) {}

TimeRange VideoImage::timeRange() const
{
    const std::lock_guard<std::mutex> lock(m_placementLock);
    return m_placement.timeRange;
}

void VideoImage::setTimeRange(const TimeRange &range)
{
    const std::lock_guard<std::mutex> lock(m_placementLock);
    m_placement.timeRange = range;
}

AffineTransform VideoImage::videoCGAffineTransform() const
{
    const std::lock_guard<std::mutex> lock(m_placementLock);
    return m_placement.videoCGAffineTransform;
}

void VideoImage::setVideoCGAffineTransform(const AffineTransform &transform)
{
    const std::lock_guard<std::mutex> lock(m_placementLock);
    m_placement.videoCGAffineTransform = transform;
}

ClipPlacement VideoImage::placement() const
{
    // Calling timeRange() and then videoCGAffineTransform() takes the lock twice, and a build may
    // write in between; this copies both under one lock.
    const std::lock_guard<std::mutex> lock(m_placementLock);
    return m_placement;
}

void VideoImage::setPlacement(const ClipPlacement &placement)
{
    const std::lock_guard<std::mutex> lock(m_placementLock);
    m_placement = placement;
}

double VideoImage::trimmedLength() const
{
    // A trim from 2 to 10 at speed 2 lasts 4 seconds; a new record has speed 0 and gets length 0
    // instead of a division by zero.
    return scaleFactor != 0 ? (endTime - startTime) / scaleFactor : 0.0;
}

ClipPicture VideoImage::posterPicture() const
{
    if (isReversed && reversedAsset && reversedVideoFrames && !reversedVideoFrames->isEmpty())
        return ClipPicture(reversedVideoFrames, 0);
    if (posterMadeWhenShown && videoFrames)
        return ClipPicture(videoFrames, ClipPicture::Poster);
    return ClipPicture(image && !posterMadeWhenShown ? *image : QImage());
}

ClipFrames VideoImage::frames() const
{
    // A reversed clip keeps its forward thumbnails until the reversed list has pictures. The
    // result may be null, so callers check it before asking for its size.
    if (isReversed && reversedAsset && reversedVideoFrames && !reversedVideoFrames->isEmpty())
        return reversedVideoFrames;
    return videoFrames;
}

QImage VideoImage::imageRepresentation() const
{
    const ClipFrames thumbnails = frames();
    const qsizetype n = thumbnails ? thumbnails->size() : 0;
    const double d = duration, s = currentStart, c = currentDuration;
    // Without a source length no thumbnail can be placed: the poster, never a NaN index.
    if (n == 0 || !(d > 0) || c >= d - 1)
        return posterPicture().image();
    // A part that starts within the last second of the source shows the last thumbnail.
    if (s >= d - 1)
        return thumbnails->last();
    // The index is one past the matching slot, capped at the end: with d 100, n 50 and s 25, i is
    // 12 and thumbnail 13 is shown.
    const qsizetype i = std::max<qsizetype>(0, qsizetype(std::floor(s / d * double(n))));
    return thumbnails->at(std::min<qsizetype>(i + 1, n - 1));
}

QList<ClipPicture> VideoImage::blockImages() const
{
    const ClipFrames thumbnails = frames();
    const qsizetype n = thumbnails ? thumbnails->size() : 0;
    const double d = duration, s = currentStart, c = currentDuration;
    if (n == 0 || !(d > 0))
        return {posterPicture()};
    if (s >= d - 1)
        return {ClipPicture(thumbnails, n - 1)};
    if (s <= 1 && c <= 1)
        return {ClipPicture(thumbnails, 0)};
    // Scaled by n - 1, so that the end of the source falls on the last index. With d 100, n 51, s
    // 25 and c 50, first is 12 and last is 37, giving 26 pictures.
    const qsizetype first =
        std::min<qsizetype>(n - 1, std::max<qsizetype>(0, qsizetype(std::floor(s / d * double(n - 1)))));
    const qsizetype last = std::min<qsizetype>(n - 1, qsizetype(std::floor((s + c) / d * double(n - 1))));
    // A negative currentDuration can put last before first; the poster then stands for the block,
    // and reserve() never gets a negative count.
    if (last < first)
        return {posterPicture()};
    QList<ClipPicture> pictures;
    pictures.reserve(last - first + 1);
    for (qsizetype i = first; i <= last; ++i)
        pictures.append(ClipPicture(thumbnails, i));
    return pictures;
}

quint64 VideoImage::picturesGeneration() const
{
    return videoFrames ? videoFrames->generation() : 0;
}

QString VideoImage::imageUID() const
{
    return QStringLiteral("VideoImage-%1").arg(m_serial);
}

QString VideoImage::imageTitle() const
{
    if (isMainTrack)
        return m_posterName;
    // Only the last suffix is dropped: "a.b.mov" becomes "a.b".
    const QString title = isBlackFrames ? QFileInfo(originalName).completeBaseName() : originalName;
    return isOffline ? title + QStringLiteral(" (missing)") : title;
}

QString VideoImage::imageSubtitle() const
{
    return imageInfoForTime(trimmedLength());
}

QString VideoImage::imageInfoForTime(double seconds) const
{
    if (videoTimeIsInMinutes)
        return clockTextForSeconds(seconds);
    return QString::asprintf("%.2f s", seconds);
}
