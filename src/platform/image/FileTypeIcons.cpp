#include "platform/image/FileTypeIcons.h"

#include <QPainter>
#include <QStringList>

#include "platform/foundation/AppIdentity.h"

namespace FileTypeIcons {

QImage iconForFileType(const QString &type, int side)
{
    static const QStringList audioTypes{QStringLiteral("m4a"),  QStringLiteral("mp3"), QStringLiteral("aac"),
                                        QStringLiteral("wav"),  QStringLiteral("aif"), QStringLiteral("aiff"),
                                        QStringLiteral("flac"), QStringLiteral("ogg"), QStringLiteral("caf")};
    if (side <= 0 || !audioTypes.contains(type.toLower()))
        return QImage();
    QImage icon(AppIdentity::pathForResource(QStringLiteral("audioFile.png")));
    if (icon.isNull()) {
        icon = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        icon.fill(Qt::transparent);
        QPainter painter(&icon);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(250, 250, 250));
        painter.drawRect(QRectF(side * 0.17, side * 0.05, side * 0.66, side * 0.9));
        return icon;
    }
    if (icon.width() != side || icon.height() != side)
        icon = icon.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return icon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace FileTypeIcons
