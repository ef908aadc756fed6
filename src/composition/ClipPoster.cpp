/*
 * Makes the picture that stands for a medium: a frame taken from its asset before the call
 * returns, or a plain black picture; a null result from the first leaves it to the caller to ask
 * for the second.
 */
#include "composition/ClipPoster.h"

#include "platform/media/Asset.h"
#include "platform/media/AssetImageGenerator.h"

namespace ClipPoster {

SharedImage posterOfAsset(const std::shared_ptr<Asset> &asset)
{
    const AssetImageGeneratorRef generator = AssetImageGenerator::assetImageGeneratorWithAsset(asset);
    if (!generator)
        return nullptr;
    generator->setAppliesPreferredTrackTransform(true);
    generator->setMaximumSize(Size{1280, 720});
    const MediaTime length = asset->duration();
    const MediaTime tenSeconds = MediaTime::make(10, 1);
    // A 4 s medium gives 4 s and a 60 s one gives 10 s; a length that is not numeric cannot be
    // compared, so 10 s is taken.
    const MediaTime at = length.isNumeric() ? MediaTime::minimum(length, tenSeconds) : tenSeconds;
    MediaTime actual;
    QString error;
    QImage frame = generator->copyCGImageAtTime(at, &actual, &error);
    if (frame.isNull())
        return nullptr;
    return std::make_shared<const QImage>(std::move(frame));
}

SharedImage blackPoster()
{
    static const QImage black = [] {
        QImage image(640, 480, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        return image;
    }();
    return std::make_shared<const QImage>(black); // a copy that shares the pixels
}

} // namespace ClipPoster
