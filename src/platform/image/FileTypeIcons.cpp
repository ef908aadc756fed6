#include "platform/image/FileTypeIcons.h"

#include <QPainter>
#include <QStringList>

#include "platform/foundation/AppIdentity.h"

namespace FileTypeIcons {

namespace {

// The resource picturing files of `type`; empty for a type without an icon.
QString resourceForType(const QString &type)
{
    static const QStringList audioTypes{QStringLiteral("m4a"),  QStringLiteral("mp3"), QStringLiteral("aac"),
                                        QStringLiteral("wav"),  QStringLiteral("aif"), QStringLiteral("aiff"),
                                        QStringLiteral("flac"), QStringLiteral("ogg"), QStringLiteral("caf")};
    static const QStringList movieTypes{QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("mov")};
    const QString lower = type.toLower();
    if (audioTypes.contains(lower))
        return QStringLiteral("audioFile.png");
    if (movieTypes.contains(lower))
        return QStringLiteral("movieFile.png");
    return {};
}

} // namespace

QImage iconForFileType(const QString &type, int side)
{
    const QString resource = resourceForType(type);
    if (side <= 0 || resource.isEmpty())
        return QImage();
    QImage icon(AppIdentity::pathForResource(resource));
    if (icon.isNull()) {
        icon = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        // A QImage made from a size starts with undefined pixels, so it has to be cleared before
        // painting.
        icon.fill(Qt::transparent);
        QPainter painter(&icon);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(250, 250, 250));
        // Margins are 17% at left and right and 5% at top and bottom: for side 100 the sheet
        // covers x 17 to 83 and y 5 to 95.
        painter.drawRect(QRectF(side * 0.17, side * 0.05, side * 0.66, side * 0.9));
        return icon;
    }
    // The aspect ratio is given up so that the result is exactly side × side.
    if (icon.width() != side || icon.height() != side)
        icon = icon.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return icon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace FileTypeIcons
