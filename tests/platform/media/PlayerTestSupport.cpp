#include "PlayerTestSupport.h"

#include "platform/media/MutableVideoCompositionInstruction.h"
#include "platform/media/PixelBufferAttributes.h"
#include "platform/media/MutableVideoCompositionLayerInstruction.h"

#include "platform/foundation/NotificationCenter.h"

#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"

#include <QUrl>

#include <cmath>

namespace PlayerTestSupport {

MutableCompositionRef indexedComposition()
{
    const AssetRef file = Asset::assetWithURL(QUrl::fromLocalFile(MediaFixtures::indexedFrames()));
    if (!file)
        return {};
    auto composition = MutableComposition::composition();
    composition->insertTimeRange(TimeRange::make(MediaTime::zero(), MediaTime::make(2, 1)), file, MediaTime::zero());
    return composition;
}

MutableVideoCompositionRef indexedVideoComposition(const AssetRef &composition)
{
    auto video = MutableVideoComposition::videoCompositionWithPropertiesOfAsset(composition);
    video->setFrameDuration(MediaTime::make(1, 30));
    video->setSourceTrackIDForFrameTiming(0);
    return video;
}

int frameIndex(const PixelBufferRef &picture)
{
    if (!picture || picture->pixelFormatType() != kCVPixelFormatType_32BGRA)
        return -1;
    picture->lockBaseAddress();
    const auto *row = static_cast<const uint8_t *>(picture->baseAddress())
        + size_t(picture->height() / 2) * picture->bytesPerRow();
    const int grey = row[size_t(picture->width() / 2) * 4 + 1];
    picture->unlockBaseAddress();
    // Luma 16 + 3n; the file carries no range tag, so its levels come through as they are.
    return int(std::lround((grey - 16) / 3.0));
}

bool Rig::start(const QString &compositorClass)
{
    auto recording = std::make_unique<RecordingOutput>(clock);
    output = recording.get();
    player = std::make_unique<Player>(std::move(recording));
    if (!composition)
        composition = indexedComposition();
    if (!composition)
        return false;
    const AssetRef immutable = composition->copy();
    item = PlayerItem::playerItemWithAsset(immutable);
    auto video = framesOfTheSource ? MutableVideoComposition::videoCompositionWithPropertiesOfAsset(immutable)
                                   : indexedVideoComposition(immutable);
    if (!compositorClass.isEmpty())
        video->setCustomVideoCompositorClass(compositorClass);
    item->setVideoComposition(video->copy());
    videoOutput = PlayerItemVideoOutput::outputWithPixelBufferAttributes(
        outputAttributes.isEmpty()
            ? QVariantMap{{QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey), uint(kCVPixelFormatType_32BGRA)}}
            : outputAttributes);
    item->addOutput(videoOutput);
    player->replaceCurrentItemWithPlayerItem(item);
    return testenv::waitUntil([&] { return item->status() != PlayerItem::StatusUnknown; }, 20000)
        && item->status() == PlayerItem::StatusReadyToPlay;
}

void Rig::advance(double seconds, double step)
{
    const int steps = std::max(1, int(std::ceil(seconds / step - 1e-9)));
    const double each = seconds / steps;
    const double lead = 0.2 * output->sampleRate();
    // The audio render has filled its lead (or has nothing more to render). The lead counts
    // from what the output's clock has played, not from what its thread has taken so far:
    // that thread may lag behind the clock on a loaded machine, and the frames the clock
    // has passed are read the moment it wakes, so a clock moved on by what is queued beyond
    // its read position alone outruns the render and plays silence. Near the item's end the
    // render writes up to the frame the end is heard at, no further: all of what is left,
    // to the rounding of the player's time (a few frames).
    auto audioReady = [&] {
        const PlayerItemRef &item = player->currentItem();
        if (!item || player->rate() <= 0.0)
            return true;
        const double itemLeft = item->duration().seconds() - player->currentTime().seconds();
        const double ahead = double(output->ring().writePosition() - output->playedFrames());
        return ahead >= lead || ahead >= itemLeft / player->rate() * output->sampleRate() - 4;
    };
    // The output's thread has taken every frame the clock has played.
    auto outputCaughtUp = [&] { return output->ring().readPosition() >= output->playedFrames(); };
    // Under a sanitizer on a loaded machine the render at double rate can take seconds to
    // fill its lead; moving the clock on before it has would underrun the output and drop
    // sound that the tests then find missing.
    const int patience = 15000;
    for (int i = 0; i < steps; ++i) {
        testenv::waitUntil(audioReady, patience);
        clock->advance(each);
        testenv::spin(1);
    }
    testenv::waitUntil(audioReady, patience);
    testenv::waitUntil(outputCaughtUp, patience);
    testenv::spin(8);
}

int Rig::shownIndex(MediaTime *displayTime)
{
    PixelBufferRef picture;
    testenv::waitUntil([&] {
        picture = videoOutput->copyPixelBufferForItemTime(player->currentTime(), displayTime);
        return bool(picture);
    }, 10000);
    return frameIndex(picture);
}

NotificationCounter::NotificationCounter(const QString &name, const QObject *object)
{
    NotificationCenter::defaultCenter().addObserver(this, name, object, [this](const Notification &) { ++count; });
}

} // namespace PlayerTestSupport
