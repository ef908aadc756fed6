#pragma once

// What the layer effects' tests share: a media well without a widget, a layer effect set up
// as its panel sets it up (on a shared drawing layer, with a pad and a well), pixels of the
// drawing layer, and small movies made by ffmpeg.

#include <QImage>
#include <QObject>
#include <QPainter>

#include <memory>

#include "effects/layers/AnimationFilter.h"
#include "model/capabilities/LayerMediaWell.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/image/BitmapContext.h"
#include "platform/media/Asset.h"
#include "support/FakePositionPad.h"
#include "support/ImageTestSupport.h"
#include "support/MediaFixtures.h"

namespace layertest {

inline MediaTime at(double seconds) { return MediaTime::makeWithSeconds(seconds, 600); }

// The well of a layer effect's panel: a picture, or a video with its asset; it posts what a
// MediaView posts when it takes one.
class FakeMediaWell : public QObject, public LayerMediaWell
{
public:
    QImage picture;
    int type = 0;
    std::shared_ptr<Asset> asset;

    QImage image() const override { return picture; }
    std::shared_ptr<Asset> mediaAsset() const override { return asset; }
    int mediaType() const override { return type; }
    QUrl mediaURL() const override { return asset ? asset->URL() : QUrl(); }
    QByteArray mediaBookmarkData() const override { return {}; }

    void takePicture(const QImage &image)
    {
        const int old = type;
        picture = image, type = 0, asset = nullptr;
        NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("clearAllVideoAssets"), this);
        if (old == 1)
            NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("setupNewPlayerAsset"), this);
    }
    void takeVideo(const QString &path, const QImage &poster = QImage(16, 16, QImage::Format_ARGB32_Premultiplied))
    {
        asset = Asset::assetWithURL(QUrl::fromLocalFile(path));
        picture = poster, type = 1;
        NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("setupNewPlayerAsset"), this);
    }
};

inline QImage filled(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// A frame of `size` of one colour, as the chain hands it to the effect.
inline Image frameOf(Size size, const Color &colour)
{
    return Image::imageWithColor(colour).imageByCroppingToRect(Rect(0, 0, size.width, size.height));
}

// An effect as its panel leaves it: its menus, the shared layer of the preview size, a pad
// at the centre, a well, 5 s animations at 600 units a second, the range [0, 20] s, the time
// 1 s, "Source Over"; without the default shadow, so that coverage reads as the picture's.
template <typename Effect = AnimationFilter>
struct Layered
{
    std::shared_ptr<BitmapContext> layer;
    FakePositionPad pad{QPointF(0.5, 0.5)};
    FakeMediaWell well;
    std::unique_ptr<Effect> effect = std::make_unique<Effect>();

    explicit Layered(Size preview = Size{960, 540}, double previewScaling = 1.0)
        : layer(BitmapContext::create(preview.width, preview.height))
    {
        effect->createMenu();
        effect->createStartMenu();
        effect->createLiveMenu();
        effect->createEndMenu();
        effect->setCgLayer(layer);
        effect->setMousePositionView(&pad);
        effect->setImageView(&well);
        effect->setVideoTimeScale(600);
        effect->setPreviewScaling(previewScaling);
        effect->setAnimationStart(at(0));
        effect->setAnimationEnd(at(20));
        effect->setCurrentTime(at(1));
        effect->setStartPoint(QPointF(0.5, 0.5));
        effect->setValue(QStringLiteral("inputSelectedFilter"), 8);
        effect->setValue(QStringLiteral("inputShadowBlur"), 0);
        well.picture = filled(100, 50, Qt::white);
    }
    void set(const char *key, const QVariant &value) { effect->setValue(QLatin1String(key), value); }
    Image output(const Image &frame)
    {
        effect->setValue(QLatin1String(kCIInputImageKey), QVariant::fromValue(frame));
        return effect->outputImage();
    }
    // The drawing layer's alpha at pixel (x, y), origin bottom-left.
    int alphaAt(int x, int y) const { return qAlpha(layer->makeImage().pixel(x, layer->height() - 1 - y)); }
    bool layerIsClear() const
    {
        const QImage image = layer->makeImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != 0)
                    return false;
        return true;
    }
};

} // namespace layertest
