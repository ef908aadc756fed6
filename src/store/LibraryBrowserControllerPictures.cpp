// The library's pictures of the media that are not images: a video's frame, an audio file's
// artwork, a tile for a look-up table and a snapshot of a 3D object, each made once at
// import and written as an LZW TIFF by the store.

#include "store/LibraryBrowserController.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>

#include "platform/image/FileTypeIcons.h"
#include "platform/image/RenderContext.h"
#include "platform/media/AssetImageGenerator.h"
#ifdef OMBREL_HAVE_SCENE
#include "platform/scene/Renderer.h"
#include "platform/scene/Scene.h"
#endif

// Each method turns one kind of medium into a QImage or a list of them. The video and audio paths
// fall back on the two file-type icons, so a medium without a usable frame or artwork still gets a
// picture. The look-up table's tile is drawn from the file's name alone, its contents unread. The
// 3D path has no such fallback: it gives a null image when the object cannot be read or drawn.
QImage LibraryBrowserController::movieFileIcon()
{
    // Made at build time, as the audio-file icon.
    static const QImage icon = FileTypeIcons::iconForFileType(QStringLiteral("mp4"), 512);
    return icon;
}

QImage LibraryBrowserController::audioFileIcon()
{
    // The audio-file icon the wells show too.
    static const QImage icon = FileTypeIcons::iconForFileType(QStringLiteral("m4a"), 512);
    return icon;
}

// A missing generator and a null frame both end in the movie icon; the text in `error` is dropped,
// since the null frame alone decides.
QImage LibraryBrowserController::videoPictureForAsset(const AssetRef &asset)
{
    const AssetImageGeneratorRef generator = AssetImageGenerator::assetImageGeneratorWithAsset(asset);
    if (!generator)
        return movieFileIcon();
    // Without the track's transform, a clip recorded with the camera on its side would come out
    // rotated.
    generator->setAppliesPreferredTrackTransform(true);
    generator->setMaximumSize(Size{1920, 1080});
    // Ten seconds in, or the duration when that is shorter: a 4-second clip is asked at 4 s. A
    // duration that is not numeric, such as an indefinite one, leaves the 10 s.
    MediaTime time = MediaTime::make(10, 1);
    const MediaTime duration = asset->duration();
    if (duration.isNumeric() && duration < time)
        time = duration;
    MediaTime actual;
    QString error;
    const QImage frame = generator->copyCGImageAtTime(time, &actual, &error);
    return frame.isNull() ? movieFileIcon() : frame;
}

// The list holds at least one entry, the icon if need be. Pictures keep the metadata's order, and
// one found under both key spaces is kept twice.
QList<QImage> LibraryBrowserController::artworksForAsset(const AssetRef &asset)
{
    QList<QImage> pictures;
    if (asset) {
        for (const MetadataItem &item : asset->commonMetadata()) {
            if (item.commonKey() != MetadataCommonKeyArtwork)
                continue;
            if (item.keySpace() != MetadataKeySpaceID3 && item.keySpace() != MetadataKeySpaceiTunes)
                continue;
            QImage picture;
            if (picture.loadFromData(item.dataValue()) && !picture.isNull())
                pictures.append(picture);
        }
    }
    if (pictures.isEmpty())
        pictures.append(audioFileIcon());
    return pictures;
}

QImage LibraryBrowserController::newImageForLUT(const QUrl &url)
{
    const int side = 200;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF rect(0, 0, side, side);
    // Centred, reaching the corners: the gradient fills the whole rectangle.
    QRadialGradient gradient(rect.center(), std::hypot(rect.width(), rect.height()) / 2);
    // The radius is hypot(200, 200) / 2, about 141 pixels, so black holds to about 42 pixels from
    // the centre and the dark grey is reached just at the corners.
    gradient.setColorAt(0.0, Qt::black);
    gradient.setColorAt(0.3, Qt::black);
    gradient.setColorAt(1.0, QColor::fromRgbF(0.18f, 0.17f, 0.18f, 1.0f));
    painter.fillRect(rect, gradient);
    QFont font; // the desktop's sans-serif
    font.setPixelSize(24);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Only the last suffix goes: "film.warm.cube" is drawn as "film.warm".
    const QString text = QFileInfo(url.toLocalFile()).completeBaseName();
    const QSizeF size = QFontMetricsF(font).size(Qt::TextSingleLine, text);
    painter.drawText(QRectF(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2,
                            size.width(), size.height()),
                     Qt::AlignCenter, text);
    return image;
}

QImage LibraryBrowserController::newImageForObject3D(const QUrl &url, QString *error)
{
#ifndef OMBREL_HAVE_SCENE
    (void)url;
    if (error)
        *error = QObject::tr("3D objects cannot be read by this build.");
    return QImage();
#else
    const SceneRef scene = Scene::sceneWithURL(url, error);
    if (!scene)
        return QImage();
    // An ambient light has no direction, so the object shows from the snapshot's side even when
    // its file brings no lights.
    auto light = Light::light();
    light->type = Light::Type::Ambient;
    light->color = Color::white();
    const NodeRef node = Node::node();
    node->setLight(light);
    scene->rootNode()->addChildNode(node);
    Renderer renderer(scene);
    const Image snapshot = renderer.snapshotAtTime(0, Size{200, 200}, Renderer::AntialiasingMode::Multisampling4X);
    if (snapshot.isNull()) {
        if (error)
            *error = QObject::tr("the 3D object could not be drawn.");
        return QImage();
    }
    static const RenderContext context;
    return context.createQImage(snapshot, Rect{0, 0, 200, 200});
#endif
}
