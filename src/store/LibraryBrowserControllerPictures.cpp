// The library's pictures of the media that are not images: a video's frame, an audio file's
// artwork, a tile for a look-up table and a snapshot of a 3D object, each made once at
// import and written as an LZW TIFF by the store.

#include "store/LibraryBrowserController.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

#include "platform/image/FileTypeIcons.h"
#include "platform/image/RenderContext.h"
#include "platform/media/AssetImageGenerator.h"
#ifdef OMBREL_HAVE_SCENE
#include "platform/scene/Renderer.h"
#include "platform/scene/Scene.h"
#endif

namespace librarypictures {

// The MPEG-4 movie icon of 512 × 512 (the desktop has no such icon for us): a sheet with a
// folded corner and the type's name.
QImage fileTypeIcon(const QString &label, const QColor &band)
{
    const int side = 512;
    QImage icon(side, side, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF sheet(96, 32, 320, 448);
    const double fold = 88;
    QPainterPath outline;
    outline.moveTo(sheet.left(), sheet.top());
    outline.lineTo(sheet.right() - fold, sheet.top());
    outline.lineTo(sheet.right(), sheet.top() + fold);
    outline.lineTo(sheet.right(), sheet.bottom());
    outline.lineTo(sheet.left(), sheet.bottom());
    outline.closeSubpath();
    painter.fillPath(outline, QColor(244, 244, 244));
    painter.setPen(QPen(QColor(160, 160, 160), 4));
    painter.drawPath(outline);
    QPainterPath corner;
    corner.moveTo(sheet.right() - fold, sheet.top());
    corner.lineTo(sheet.right() - fold, sheet.top() + fold);
    corner.lineTo(sheet.right(), sheet.top() + fold);
    painter.drawPath(corner);
    const QRectF stripe(sheet.left(), sheet.top() + 250, sheet.width(), 110);
    painter.fillRect(stripe, band);
    QFont font;
    font.setPixelSize(72);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(stripe, Qt::AlignCenter, label);
    return icon;
}

} // namespace librarypictures

using namespace librarypictures;

QImage LibraryBrowserController::movieFileIcon()
{
    static const QImage icon = fileTypeIcon(QStringLiteral("MPEG-4"), QColor(38, 97, 156));
    return icon;
}

QImage LibraryBrowserController::audioFileIcon()
{
    // The audio-file icon the wells show too.
    static const QImage icon = FileTypeIcons::iconForFileType(QStringLiteral("m4a"), 512);
    return icon;
}

QImage LibraryBrowserController::videoPictureForAsset(const AssetRef &asset)
{
    const AssetImageGeneratorRef generator = AssetImageGenerator::assetImageGeneratorWithAsset(asset);
    if (!generator)
        return movieFileIcon();
    generator->setAppliesPreferredTrackTransform(true);
    generator->setMaximumSize(Size{1920, 1080});
    MediaTime time = MediaTime::make(10, 1);
    const MediaTime duration = asset->duration();
    if (duration.isNumeric() && duration < time)
        time = duration;
    MediaTime actual;
    QString error;
    const QImage frame = generator->copyCGImageAtTime(time, &actual, &error);
    return frame.isNull() ? movieFileIcon() : frame;
}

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
    gradient.setColorAt(0.0, Qt::black);
    gradient.setColorAt(0.3, Qt::black);
    gradient.setColorAt(1.0, QColor::fromRgbF(0.18f, 0.17f, 0.18f, 1.0f));
    painter.fillRect(rect, gradient);
    QFont font; // the desktop's sans-serif
    font.setPixelSize(24);
    painter.setFont(font);
    painter.setPen(Qt::white);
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
