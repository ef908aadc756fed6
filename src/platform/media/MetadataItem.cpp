/*
 * Reads a metadata value as bytes, accepting raw bytes or a map and giving empty bytes otherwise.
 */
#include "platform/media/MetadataItem.h"

#include <QVariantMap>

QByteArray MetadataItem::dataValue() const
{
    if (m_value.typeId() == QMetaType::QByteArray)
        return m_value.toByteArray();
    if (m_value.typeId() == QMetaType::QVariantMap)
        return m_value.toMap().value(QStringLiteral("data")).toByteArray();
    return {};
}
