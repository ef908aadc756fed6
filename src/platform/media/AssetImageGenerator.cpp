#include "platform/media/AssetImageGenerator.h"

#include "platform/media/TrackFrameSource.h"

#include "platform/foundation/ThreadPriority.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

AssetImageGeneratorRef AssetImageGenerator::assetImageGeneratorWithAsset(AssetRef asset)
{
    return asset ? AssetImageGeneratorRef(new AssetImageGenerator(std::move(asset))) : nullptr;
}

AssetImageGenerator::~AssetImageGenerator()
{
    cancelAllCGImageGeneration();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(m_workersLock);
        workers.swap(m_workers);
    }
    for (std::thread &worker : workers)
        if (worker.joinable())
            worker.join();
}

QImage AssetImageGenerator::copyCGImageAtTime(const MediaTime &requestedTime, MediaTime *actualTime, QString *error)
{
    std::unique_ptr<TrackFrameSource> source;
    return imageAtTime(source, requestedTime, actualTime, error);
}

QImage AssetImageGenerator::imageAtTime(std::unique_ptr<TrackFrameSource> &source, const MediaTime &requestedTime,
                                        MediaTime *actualTime, QString *error, const std::function<bool()> &interrupt)
{
    auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        if (actualTime)
            *actualTime = MediaTime::invalid();
        return QImage();
    };
    const std::vector<AssetTrackRef> tracks = m_asset->tracksWithMediaType(MediaTypeVideo);
    if (tracks.empty())
        return fail(QStringLiteral("The media has no pictures."));
    const AssetTrackRef &track = tracks.front();
    const TimeRange range = track->timeRange();
    if (!requestedTime.isValid() || requestedTime.isIndefinite() || !range.isValid() || !range.end().isNumeric())
        return fail(QStringLiteral("No picture exists at that time."));
    // At or after the end: the last picture; before the start: the first.
    double seconds = requestedTime.isNumeric() ? requestedTime.seconds() : 0.0;
    if (requestedTime.isPositiveInfinity() || seconds >= range.end().seconds())
        seconds = range.end().seconds() - 1e-6;
    seconds = std::max(seconds, 0.0);

    // The reduction of each picture falls to the thread that asks for it, between two of the
    // decoder's frames: at 1080p, a thumbnail's took about as long as decoding the frames up to
    // the next one, with the decoder's threads waiting meanwhile. Shared among one thread per
    // core, as the decoding is, it stays a small part of the time.
    if (!source)
        source = std::make_unique<TrackFrameSource>(track, kCVPixelFormatType_32BGRA, interrupt, nullptr, nullptr,
                                                    decodeScale(*track), 0);
    const PixelBufferRef frame = source->frameAtTime(MediaTime::makeWithSeconds(seconds, 1000000));
    if (!frame || frame->pixelFormatType() != kCVPixelFormatType_32BGRA)
        return fail(source->failed() ? source->error() : QStringLiteral("No picture exists at that time."));

    // BGRA bytes are ARGB32 words on little-endian machines.
    QImage image = QImage(static_cast<const uchar *>(frame->baseAddress()), frame->width(), frame->height(),
                          qsizetype(frame->bytesPerRow()), QImage::Format_ARGB32_Premultiplied)
                       .copy();
    if (m_appliesPreferredTrackTransform) {
        const AffineTransform t = track->preferredTransform();
        if (!t.isIdentity() && t.isInvertible())
            image = image.transformed(QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty), Qt::SmoothTransformation);
    }
    if (m_maximumSize.width > 0 && m_maximumSize.height > 0 && !image.isNull()) {
        const double scale = std::min({m_maximumSize.width / image.width(), m_maximumSize.height / image.height(), 1.0});
        if (scale < 1.0) {
            const int w = std::max(1, int(std::lround(image.width() * scale)));
            const int h = std::max(1, int(std::lround(image.height() * scale)));
            image = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
    }
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (actualTime)
        *actualTime = source->lastFrameTime();
    if (error)
        error->clear();
    return image;
}

double AssetImageGenerator::decodeScale(const AssetTrack &track) const
{
    if (!(m_maximumSize.width > 0 && m_maximumSize.height > 0))
        return 1.0;
    Size shown = track.naturalSize();
    if (m_appliesPreferredTrackTransform) {
        const Size turned = track.preferredTransform().applyToSize(shown);
        shown = Size{std::abs(turned.width), std::abs(turned.height)};
    }
    if (!(shown.width > 0 && shown.height > 0))
        return 1.0;
    return std::min({m_maximumSize.width / shown.width, m_maximumSize.height / shown.height, 1.0});
}

void AssetImageGenerator::generateCGImagesAsynchronouslyForTimes(const std::vector<MediaTime> &requestedTimes,
                                                                 CompletionHandler handler)
{
    const uint64_t generation = m_cancelGeneration.load();
    std::lock_guard lock(m_workersLock);
    m_workers.emplace_back([this, requestedTimes, handler = std::move(handler), generation] {
        // Pictures asked for in batches are thumbnails made in the background: their
        // decoding (a whole 4K clip's, for a strip's pictures) must not take the processors
        // from a playing preview. The decoder's own threads, started below, inherit this.
        // They also wait while a playing preview needs the processors (see ForegroundWork),
        // until they are cancelled.
        lowerCurrentThreadPriority();
        const auto cancelled = [this, generation] { return m_cancelGeneration.load() != generation; };
        std::unique_ptr<TrackFrameSource> source;
        for (const MediaTime &t : requestedTimes) {
            MediaTime actual;
            QString error;
            const QImage image = cancelled() ? QImage() : imageAtTime(source, t, &actual, &error, cancelled);
            // Cancelled meanwhile: not answered yet, so cancelled, whatever was made.
            if (cancelled()) {
                if (handler)
                    handler(t, QImage(), MediaTime::invalid(), Result::Cancelled,
                            QStringLiteral("The picture was cancelled."));
                continue;
            }
            // A source stopped on damage starts afresh for the next time, as a single picture would.
            if (source && source->failed())
                source.reset();
            if (handler)
                handler(t, image, actual, image.isNull() ? Result::Failed : Result::Succeeded, error);
        }
    });
}

void AssetImageGenerator::cancelAllCGImageGeneration()
{
    ++m_cancelGeneration;
}
