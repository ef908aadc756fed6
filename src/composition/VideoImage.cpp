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
    return scaleFactor != 0 ? (endTime - startTime) / scaleFactor : 0.0;
}

QImage VideoImage::posterImage() const
{
    if (isReversed && reversedAsset && reversedVideoFrames && !reversedVideoFrames->isEmpty())
        return reversedVideoFrames->first();
    return image ? *image : QImage();
}

QList<QImage> VideoImage::frames() const
{
    if (isReversed && reversedAsset && reversedVideoFrames && !reversedVideoFrames->isEmpty())
        return *reversedVideoFrames;
    return videoFrames ? *videoFrames : QList<QImage>();
}

QImage VideoImage::imageRepresentation() const
{
    const QList<QImage> thumbnails = frames();
    const qsizetype n = thumbnails.size();
    const double d = duration, s = currentStart, c = currentDuration;
    // Without a source length no thumbnail can be placed: the poster, never a NaN index.
    if (n == 0 || !(d > 0) || c >= d - 1)
        return posterImage();
    if (s >= d - 1)
        return thumbnails.last();
    const qsizetype i = std::max<qsizetype>(0, qsizetype(std::floor(s / d * double(n))));
    return thumbnails.at(std::min<qsizetype>(i + 1, n - 1));
}

QList<QImage> VideoImage::blockImages() const
{
    const QList<QImage> thumbnails = frames();
    const qsizetype n = thumbnails.size();
    const double d = duration, s = currentStart, c = currentDuration;
    if (n == 0 || !(d > 0))
        return {posterImage()};
    if (s >= d - 1)
        return {thumbnails.last()};
    if (s <= 1 && c <= 1)
        return {thumbnails.first()};
    const qsizetype first =
        std::min<qsizetype>(n - 1, std::max<qsizetype>(0, qsizetype(std::floor(s / d * double(n - 1)))));
    const qsizetype last = std::min<qsizetype>(n - 1, qsizetype(std::floor((s + c) / d * double(n - 1))));
    if (last < first)
        return {posterImage()};
    return thumbnails.mid(first, last - first + 1);
}

QString VideoImage::imageUID() const
{
    return QStringLiteral("VideoImage-%1").arg(m_serial);
}

QString VideoImage::imageTitle() const
{
    if (isMainTrack)
        return m_posterName;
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
