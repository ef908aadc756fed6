#pragma once

#include <QString>
#include <QVariant>

// Key spaces and common keys.
inline const QString MetadataKeySpaceCommon = QStringLiteral("comn");
inline const QString MetadataKeySpaceID3 = QStringLiteral("org.id3");
inline const QString MetadataKeySpaceiTunes = QStringLiteral("itsk");
inline const QString MetadataKeySpaceQuickTimeMetadata = QStringLiteral("mdta");
inline const QString MetadataCommonKeyArtwork = QStringLiteral("artwork");
inline const QString MetadataCommonKeyTitle = QStringLiteral("title");
inline const QString MetadataCommonKeyArtist = QStringLiteral("artist");
inline const QString MetadataCommonKeyAlbumName = QStringLiteral("albumName");

// One metadata entry of an asset: where it comes from (key space and key), its common key
// when it has one, and its value. Artwork values: in the ID3 key space a map whose "data"
// entry holds the picture bytes (as an attached picture frame reads); in the iTunes key
// space the picture bytes themselves (QByteArray). Text values are QStrings.
class MetadataItem
{
public:
    MetadataItem() = default;
    MetadataItem(QString keySpace, QString key, QString commonKey, QVariant value)
        : m_keySpace(std::move(keySpace)), m_key(std::move(key)), m_commonKey(std::move(commonKey)),
          m_value(std::move(value))
    {
    }

    QString keySpace() const { return m_keySpace; }
    QString key() const { return m_key; }
    QString commonKey() const { return m_commonKey; }
    QVariant value() const { return m_value; }
    // The value as bytes: the bytes themselves, or a map's "data" entry; empty otherwise.
    QByteArray dataValue() const;
    QString stringValue() const { return m_value.typeId() == QMetaType::QString ? m_value.toString() : QString(); }

private:
    QString m_keySpace;
    QString m_key;
    QString m_commonKey;
    QVariant m_value;
};
