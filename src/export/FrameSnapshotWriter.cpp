#include "export/FrameSnapshotWriter.h"

#include "model/EffectChain.h"
#include "platform/image/ColorSpace.h"
#include "platform/image/Image.h"
#include "platform/image/RenderContext.h"
#include "platform/image/TiffEncoder.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

FrameSnapshotWriter::FrameSnapshotWriter(PreviewFrames &frames, const EffectChain &chain,
                                         std::function<QString()> snapshotsFolder, Reveal reveal)
    : m_frames(frames), m_chain(chain), m_snapshotsFolder(std::move(snapshotsFolder)), m_reveal(std::move(reveal))
{
}

QImage FrameSnapshotWriter::renderedFrame()
{
    // The frame as the window shows it now, with the current values.
    m_frames.updateStaticPixelBuffer();
    const PixelBufferRef drawn = m_frames.drawingPixelBuffer();
    const PixelBufferRef frame = drawn && m_chain.objectValues().allFilters && !m_chain.entries().isEmpty()
                                     ? drawn
                                     : m_frames.originalPixelBuffer();
    if (!frame)
        return {};
    // The frame as the window's display shows it: values in sRGB or on the Rec. 709 curve
    // go into the still as they are, as the preview and every player show a movie's values;
    // any other space is converted to sRGB, as the display converts it. Converted from the
    // Rec. 709 curve to the sRGB one, a still came out brighter than the frame it was taken
    // from (mid grey 128 written as 140).
    QVariantMap options;
    if (ColorSpace::isShownAsItIs(ColorSpace::fromAttachments(*frame)))
        options.insert(QStringLiteral("kCIImageColorSpace"), QVariant());
    const Image image = Image::imageWithPixelBuffer(frame, options);
    if (image.isNull())
        return {};
    const Rect extent = image.extent();
    const Rect bitmap(extent.x, extent.y, std::trunc(extent.width), std::trunc(extent.height));
    const RenderContext context(
        {{QStringLiteral("kCIContextWorkingColorSpace"), QVariant::fromValue(ColorSpace::named(ColorSpace::Name::GenericRGB))}});
    return context.createQImage(image, bitmap, ColorSpace::named(ColorSpace::Name::GenericRGB));
}

QString FrameSnapshotWriter::freeSnapshotPath(const QString &folder)
{
    const QDir dir(folder);
    QString path = dir.filePath(QStringLiteral("snapshot.tiff"));
    for (long n = 1; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = dir.filePath(QStringLiteral("snapshot_%1.tiff").arg(n));
    return path;
}

QUrl FrameSnapshotWriter::writeFrameToSnapshot()
{
    const QImage frame = renderedFrame();
    if (frame.isNull())
        return {};
    const QString path = freeSnapshotPath(m_snapshotsFolder());
    if (!TiffEncoder::writeToFile(frame, path))
        return {};
    return QUrl::fromLocalFile(path);
}

void FrameSnapshotWriter::writeFrameToURL(const QUrl &url)
{
    const QImage frame = renderedFrame();
    if (frame.isNull() || !url.isLocalFile() || !TiffEncoder::writeToFile(frame, url.toLocalFile()))
        return;
    if (m_reveal)
        m_reveal(url.toLocalFile());
}
